# Turns the codec knowledge file into C++ at build time:
#   cmake -DIN=codec_knowledge.txt -DOUT=codec_table.cpp -P make_codec_table.cmake
# A line the format does not allow stops the build and names its number, so
# a slip in the data is never a silent gap in the table.
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" text)
if(text MATCHES ";")
  message(FATAL_ERROR "${IN}: ';' is not allowed (write \\x3b)")
endif()
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(space_fcc kFourCc)
set(space_tag kWaveTag)
set(space_guid kGuid)
set(space_mp4 kMp4Entry)
set(space_oti kMp4Oti)
set(space_mkv kMatroska)
set(space_ts kMpegStreamType)
set(space_flv kFlvCodec)
set(space_ogg kOggCodec)

# A value as a C string literal's body: "\xHH" stays an escape, ended by ""
# so that a hex digit after it is a character of its own.
function(c_literal value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REGEX REPLACE "\\\\\\\\x([0-9A-Fa-f][0-9A-Fa-f])" "\\\\x\\1\"\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Every text of the table goes into one block, and the table holds where each
# lies in it: pointers would be relocated page by page each time a program
# loads, offsets cost nothing until the table is used.
set(text "")
set(offset 0)
function(pack escaped out)
  string(REPLACE "\"\"" "" plain "${escaped}")
  string(REGEX REPLACE "\\\\(x[0-9A-Fa-f][0-9A-Fa-f]|.)" "_" plain "${plain}")
  string(LENGTH "${plain}" length)
  set(${out} "{${offset}, ${length}}" PARENT_SCOPE)
  math(EXPR next "${offset} + ${length}")
  set(offset ${next} PARENT_SCOPE)
  if(NOT length EQUAL 0)
    set(text "${text}    \"${escaped}\"\n" PARENT_SCOPE)
  endif()
endfunction()

set(entries "")
set(codes "")
set(index 0)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 5)
    message(FATAL_ERROR "${IN}:${number}: ${count} fields, 5 wanted (id | kind | flags | name | codes)")
  endif()
  list(GET fields 0 id)
  list(GET fields 1 kind)
  list(GET fields 2 flags)
  list(GET fields 3 name)
  list(GET fields 4 rest)
  foreach(field id kind flags name rest)
    string(STRIP "${${field}}" ${field})
  endforeach()
  if(NOT id MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "${IN}:${number}: id '${id}' is not lowercase letters, digits and _")
  endif()
  if(kind STREQUAL "video")
    set(kind_value kVideo)
  elseif(kind STREQUAL "audio")
    set(kind_value kAudio)
  elseif(kind STREQUAL "subtitle")
    set(kind_value kSubtitle)
  else()
    message(FATAL_ERROR "${IN}:${number}: kind '${kind}' is not video, audio or subtitle")
  endif()
  if(flags STREQUAL "raw")
    set(raw true)
  elseif(flags STREQUAL "-")
    set(raw false)
  else()
    message(FATAL_ERROR "${IN}:${number}: flags '${flags}' is not raw or -")
  endif()
  if(name STREQUAL "")
    message(FATAL_ERROR "${IN}:${number}: ${id} has no name")
  endif()
  c_literal("${name}" name)

  set(gst "")
  set(parser "")
  set(broken "")
  set(mf "")
  set(store "")
  string(REGEX REPLACE "[ \t]+" ";" tokens "${rest}")
  foreach(token IN LISTS tokens)
    if(NOT token MATCHES "^([a-z0-9]+)(\\[([^]]*)\\])?:(.+)$")
      message(FATAL_ERROR "${IN}:${number}: '${token}' is not key:value or key[label]:value")
    endif()
    set(key "${CMAKE_MATCH_1}")
    string(REPLACE "_" " " label "${CMAKE_MATCH_3}")
    set(value "${CMAKE_MATCH_4}")
    if(key STREQUAL "gst")
      # Caps hold commas of their own: the token is one caps structure.
      c_literal("${value}" value)
      if(gst STREQUAL "")
        set(gst "${value}")
      else()
        set(gst "${gst}\\x3b ${value}")
      endif()
    elseif(key STREQUAL "parse")
      c_literal("${value}" parser)
    elseif(key STREQUAL "nodec")
      string(REPLACE "," " " value "${value}")
      c_literal("${value}" broken)
    elseif(key STREQUAL "mf")
      c_literal("${value}" mf)
    elseif(key STREQUAL "store")
      # Store names have blanks: written with '_' in the file.
      string(REPLACE "_" " " value "${value}")
      c_literal("${value}" store)
    elseif(DEFINED space_${key})
      string(REPLACE "," ";" values "${value}")
      foreach(code IN LISTS values)
        if(code STREQUAL "")
          message(FATAL_ERROR "${IN}:${number}: an empty code in '${token}'")
        endif()
        c_literal("${code}" code)
        pack("${code}" code_at)
        pack("${label}" label_at)
        string(APPEND codes "    {CodeSpace::${space_${key}}, ${code_at}, ${index}, ${label_at}},\n")
      endforeach()
    else()
      message(FATAL_ERROR "${IN}:${number}: unknown key '${key}'")
    endif()
  endforeach()
  foreach(field id name gst parser broken mf store)
    pack("${${field}}" ${field}_at)
  endforeach()
  string(APPEND entries
    "    {${id_at}, MediaKind::${kind_value}, ${raw}, ${name_at}, ${gst_at}, ${parser_at}, ${broken_at}, ${mf_at}, ${store_at}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUT}.new"
"// Made from codecs/knowledge/codec_knowledge.txt by codecs/knowledge/make_codec_table.cmake: edit those.
#include \"codecs/knowledge/codec_table.h\"

namespace fennix::codecs {

extern const char kTableText[] =
${text}    \"\";

extern const PackedEntry kPackedEntries[] = {
${entries}};
extern const std::size_t kPackedEntryCount = std::size(kPackedEntries);

extern const PackedCode kPackedCodes[] = {
${codes}};
extern const std::size_t kPackedCodeCount = std::size(kPackedCodes);

}  // namespace fennix::codecs
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")

# Writes OUT, a C++ source holding every profile file in DIR as text.
file(GLOB files RELATIVE ${DIR} ${DIR}/*.device)
list(SORT files)
set(body "")
foreach(name IN LISTS files)
  file(READ ${DIR}/${name} text)
  set(body "${body}    {\"${name}\", R\"fennixprofile(${text})fennixprofile\"},\n")
endforeach()
file(WRITE ${OUT}.new "// Made from codecs/devices/profiles at build time; edit those files.\n"
  "#include \"codecs/devices/device_catalog.h\"\n\nnamespace fennix::devices {\n\n"
  "namespace {\n\nconstexpr ShippedProfile kShipped[] = {\n${body}};\n\n}  // namespace\n\n"
  "std::span<const ShippedProfile> ShippedProfiles() { return kShipped; }\n\n"
  "}  // namespace fennix::devices\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)

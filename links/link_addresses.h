// The two fixed web addresses of Fennix's link labels.
#pragma once

namespace links {

// Control 1005, "Microsoft": the vendor's hardware-developer site.
inline constexpr char kMicrosoftUrl[] = "http://www.microsoft.com/hwdev/archive/devdes/fourcc.asp";
// Control 1003, "Conexant": the four-character-code list at its first home
// (the list's later .org domain has since changed hands).
inline constexpr char kConexantUrl[] = "http://www.webartz.com/fourcc/indexcod.htm";

}  // namespace links

// The desktop's application database, as the Linux launcher needs it: the
// default application for a MIME type, the command of an application, and
// the splitting of a command line into arguments. GIO does the looking up
// and keeps up with the rules (desktop-specific mimeapps.list included).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace links::xdg {

// The desktop-file id of the default application for `mimeType` ("a.desktop"),
// installed and startable; empty when there is none.
std::string DefaultEntryFor(const std::string& mimeType);

// The Exec line of the application with desktop-file id `id`; nothing when
// no such application is installed or it has no command.
std::optional<std::string> ExecOf(const std::string& id);

// Exec with its first %f/%F/%u/%U written as %1, "%%" as "%", and the other
// field codes dropped.
std::string ExecToOpenCommand(const std::string& exec);

// The arguments of a command line, split as the desktop splits Exec lines;
// nothing when it holds no argument or cannot be split (an unclosed quote).
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine);

}  // namespace links::xdg

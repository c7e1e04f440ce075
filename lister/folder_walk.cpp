#include "lister/folder_walk.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "lister/command_line.h"
#include "lister/folder_entries.h"
#include "rows/list_format.h"
#include "streams/media_extensions.h"

namespace fennix::lister {

namespace fs = std::filesystem;

namespace {

using Entry = FolderEntry;

// The media files that -r lists without --all.
bool HasMediaSuffix(const fs::path::string_type& name) {
    return HasMediaExtension(std::basic_string_view<fs::path::value_type>(name));
}

std::string Problem(const std::string& shown, const std::string& what) {
    return "fennix-list: " + EscapeFileName(shown) + ": " + what + "\n";
}

class Walker {
public:
    Walker(bool all, const WalkVisitor& visit) : m_all(all), m_visit(visit) {}

    // Lists `folder`'s entries, then visits them in order.
    void Walk(const FileArgument& folder) {
        for (const fs::path& ancestor : m_ancestors) {
            std::error_code ec;
            if (fs::equivalent(folder.path, ancestor, ec)) {
                m_visit.problem(Problem(
                    folder.shown, "a loop back to " + ShownPath(ancestor) + ", not walked again"));
                return;
            }
        }
        std::vector<Entry> entries;
        if (!ReadEntries(folder, entries)) return;
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });

        m_ancestors.push_back(folder.path);
        std::string prefix = folder.shown;
        // The system's own separator: a backslash on Windows, as its users write paths.
        if (prefix.empty() || !IsSeparator(prefix.back()))
            prefix += static_cast<char>(fs::path::preferred_separator);
        for (Entry& entry : entries) {
            if (m_stopped) break;
            FileArgument child{folder.path / entry.name, prefix + ShownPath(entry.name)};
            Visit(child, entry);
        }
        m_ancestors.pop_back();
    }

private:
    static bool IsSeparator(char c) {
        return c == '/' || (c == '\\' && fs::path::preferred_separator == '\\');
    }

    bool ReadEntries(const FileArgument& folder, std::vector<Entry>& entries) {
        const std::string error = ReadFolderEntries(folder.path, entries);
        if (!error.empty()) {
            m_visit.problem(Problem(folder.shown, "cannot read the folder: " + error));
            return false;
        }
        return true;
    }

    void Visit(const FileArgument& child, const Entry& entry) {
        if (entry.type == fs::file_type::directory) {
            Walk(child);
            return;
        }
        bool regular = entry.type == fs::file_type::regular;
        if (entry.type == fs::file_type::symlink) {
            std::error_code ec;
            const fs::file_type target = fs::status(child.path, ec).type();
            if (target == fs::file_type::directory) return;  // links to folders are not followed
            regular = target == fs::file_type::regular;
        }
        if (HasMediaSuffix(entry.name) || (m_all && regular)) m_stopped = !m_visit.file(child);
    }

    const bool m_all;
    const WalkVisitor& m_visit;
    std::vector<fs::path> m_ancestors;
    bool m_stopped = false;
};

}  // namespace

void WalkFolder(const FileArgument& folder, bool all, const WalkVisitor& visit) {
    Walker(all, visit).Walk(folder);
}

}  // namespace fennix::lister

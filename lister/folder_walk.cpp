#include "lister/folder_walk.h"

#include <algorithm>
#include <map>
#include <vector>

#include "lister/command_line.h"
#include "lister/folder_walk_system.h"
#include "rows/list_format.h"
#include "streams/media_extensions.h"
#include "translation/translate.h"

namespace fennix::lister {

namespace fs = std::filesystem;
using translation::Tr;
using translation::TrFormat;

namespace {

using walk::FolderId;
using walk::OpenedFolder;

// The media files that -r lists without --all.
bool HasMediaSuffix(const fs::path::string_type& name) {
    return HasMediaExtension(std::basic_string_view<fs::path::value_type>(name));
}

std::string Problem(const std::string& shown, const std::string& what) {
    return "fennix-list: " + EscapeFileName(shown) + ": " + what + "\n";
}

// The walk keeps a stack of the folders from the root down to the one it is
// in. Each holds its names left to visit; the deepest few hold their folder
// open, the others are opened again from their child on the way back up
// (and checked to be the same folder), so the depth is bounded by memory,
// not by descriptors or PATH_MAX.
class Walker {
public:
    Walker(bool all, const WalkVisitor& visit) : m_all(all), m_visit(visit) {}

    void Walk(const FileArgument& root) {
        m_visit.reading();
        Result<OpenedFolder> opened = walk::OpenFolderIn(nullptr, root.path.native());
        m_shown = root.shown;
        if (!opened) {
            m_visit.problem(
                Problem(root.shown, TrFormat("cannot read the folder: {1}", {opened.Message()})));
            return;
        }
        Push(std::move(*opened));
        while (!m_levels.empty() && !m_stopped) {
            Level& top = m_levels.back();
            if (top.next >= top.names.Count()) {
                Pop();
                continue;
            }
            const std::size_t i = top.next++;
            const fs::path::string_type name(top.names.Name(i));
            EntryKind kind = top.names.Kind(i);
            // Nothing is left to come back to: the names go before the walk
            // goes down, so a deep chain of folders holds none of them.
            if (top.next == top.names.Count()) top.names.Clear();
            Visit(top, name, kind);
        }
        m_levels.clear();
        m_ancestors.clear();
    }

private:
    struct Level {
        std::shared_ptr<OpenFolder> folder;  // null while closed
        FolderId id;
        FolderNames names;
        std::size_t next = 0;       // the next name to visit
        std::size_t shownEnd = 0;   // m_shown's length for this folder's own name
        std::size_t prefixEnd = 0;  // ... and with the separator after it
    };

    static bool IsSeparator(char c) {
        return c == '/' || (c == '\\' && fs::path::preferred_separator == '\\');
    }

    // The text that shows `name` inside the folder on top.
    std::string ChildShown(const Level& level, const fs::path::string_type& name) {
        m_shown.resize(level.prefixEnd);
        std::string shown;
        shown.reserve(m_shown.size() + name.size());
        shown.append(m_shown).append(ShownName(name));
        return shown;
    }

    void Visit(Level& level, const fs::path::string_type& name, EntryKind kind) {
        if (kind == EntryKind::kUnknown) kind = walk::KindOf(*level.folder, name, false);
        if (kind == EntryKind::kFolder) {
            Descend(level, name);
            return;
        }
        bool regular = kind == EntryKind::kRegular;
        if (kind == EntryKind::kLink) {
            const EntryKind target = walk::KindOf(*level.folder, name, true);
            if (target == EntryKind::kFolder) return;  // links to folders are not followed
            regular = target == EntryKind::kRegular;
        }
        if (HasMediaSuffix(name) || (m_all && regular)) {
            FileToList file{
                level.folder, {name, ChildShown(level, name)}, kind == EntryKind::kRegular};
            m_stopped = !m_visit.file(file);
        }
    }

    void Descend(Level& parent, const fs::path::string_type& name) {
        const std::string shown = ChildShown(parent, name);
        MakeRoomForAFolder();
        m_visit.reading();
        Result<OpenedFolder> opened = walk::OpenFolderIn(parent.folder.get(), name);
        if (!opened) {
            m_visit.problem(
                Problem(shown, TrFormat("cannot read the folder: {1}", {opened.Message()})));
            return;
        }
        if (const auto loop = m_ancestors.find(opened->id); loop != m_ancestors.end()) {
            const Level& ancestor = m_levels[loop->second];
            m_visit.problem(Problem(shown, TrFormat("a loop back to {1}, not walked again",
                                                    {m_shown.substr(0, ancestor.shownEnd)})));
            return;
        }
        m_shown = shown;
        Push(std::move(*opened));
    }

    // Reads the folder's names and makes it the one the walk is in; m_shown
    // holds its text.
    void Push(OpenedFolder opened) {
        Level level;
        if (const Result<void> read = walk::ReadFolderNames(*opened.folder, level.names); !read) {
            m_visit.problem(
                Problem(m_shown, TrFormat("cannot read the folder: {1}", {read.Message()})));
            return;
        }
        level.names.Sort();
        level.folder = std::move(opened.folder);
        level.id = opened.id;
        level.shownEnd = m_shown.size();
        // The system's own separator: a backslash on Windows, as its users write paths.
        if (m_shown.empty() || !IsSeparator(m_shown.back()))
            m_shown += static_cast<char>(fs::path::preferred_separator);
        level.prefixEnd = m_shown.size();
        m_ancestors.emplace(level.id, m_levels.size());
        m_levels.push_back(std::move(level));
        if (m_levels.size() > KeptOpen()) m_levels[m_levels.size() - 1 - KeptOpen()].folder.reset();
    }

    void Pop() {
        Level child = std::move(m_levels.back());
        m_levels.pop_back();
        m_ancestors.erase(child.id);
        if (m_levels.empty() || m_levels.back().folder) return;
        Level& parent = m_levels.back();
        MakeRoomForAFolder();
        Result<OpenedFolder> opened = walk::OpenParentOf(*child.folder);
        child.folder.reset();
        if (!opened || opened->id != parent.id) {
            // Renamed away meanwhile: what is left of this tree cannot be found.
            const std::string what = opened ? Tr("it was moved during the walk") : opened.Message();
            m_visit.problem(Problem(m_shown.substr(0, parent.shownEnd),
                                    TrFormat("cannot read the folder: {1}", {what})));
            m_levels.clear();
            return;
        }
        parent.folder = std::move(opened->folder);
    }

    // Files waiting to be read keep their folders open: past the budget, they
    // are read before another folder opens.
    void MakeRoomForAFolder() {
        if (walk::FoldersOpen() + 1 >= walk::FolderBudget()) m_visit.drain();
    }

    // How many of the deepest folders stay open.
    static std::size_t KeptOpen() {
        return std::clamp<std::size_t>(walk::FolderBudget() / 4, 1, 16);
    }

    const bool m_all;
    const WalkVisitor& m_visit;
    std::vector<Level> m_levels;
    std::map<FolderId, std::size_t> m_ancestors;  // each folder on the way down, to its level
    std::string m_shown;                          // the text of the folder on top and more
    bool m_stopped = false;
};

}  // namespace

void WalkFolder(const FileArgument& folder, bool all, const WalkVisitor& visit) {
    Walker(all, visit).Walk(folder);
}

}  // namespace fennix::lister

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

// Entries of a folder handed over at once: as many as a run of the lister.
constexpr std::size_t kSliceEntries = 64;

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
            const std::size_t count = top.names ? top.names->Count() : 0;
            if (top.next >= count) {
                Pop();
                continue;
            }
            const std::size_t i = top.next;
            if (KindAt(top, i) == EntryKind::kFolder) {
                const fs::path::string_type name(top.names->Name(i));
                ++top.next;
                // Nothing is left to come back to: the names go before the walk
                // goes down, so a deep chain of folders holds none of them.
                if (top.next == count) top.names.reset();
                Descend(top, name);
                continue;
            }
            std::size_t end = i + 1;
            while (end < count && end - i < kSliceEntries && KindAt(top, end) != EntryKind::kFolder)
                ++end;
            top.next = end;
            FolderSlice slice{top.folder, top.names, top.prefix, i, end, m_all};
            if (top.next == count) top.names.reset();
            Hand(slice);
        }
        m_levels.clear();
        m_ancestors.clear();
    }

private:
    struct Level {
        std::shared_ptr<OpenFolder> folder;  // null while closed
        FolderId id;
        std::shared_ptr<FolderNames> names;         // null once every name is visited
        std::shared_ptr<const std::string> prefix;  // m_shown up to prefixEnd, for slices
        std::size_t next = 0;                       // the next name to visit
        std::size_t shownEnd = 0;                   // m_shown's length for this folder's own name
        std::size_t prefixEnd = 0;                  // ... and with the separator after it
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

    // The kind of the folder on top's entry `i`, looked up where the folder did not say.
    static EntryKind KindAt(Level& level, std::size_t i) {
        EntryKind kind = level.names->Kind(i);
        if (kind == EntryKind::kUnknown) {
            kind = walk::KindOf(*level.folder, level.names->Name(i), false);
            level.names->SetKind(i, kind);
        }
        return kind;
    }

    void Hand(FolderSlice& slice) {
        if (m_visit.slice) {
            m_stopped = !m_visit.slice(slice);
            return;
        }
        ForEachFileOf(slice, [this](FileToList& file) {
            m_stopped = !m_visit.file(file);
            return !m_stopped;
        });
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
        level.names = std::make_shared<FolderNames>();
        if (const Result<void> read = walk::ReadFolderNames(*opened.folder, *level.names); !read) {
            m_visit.problem(
                Problem(m_shown, TrFormat("cannot read the folder: {1}", {read.Message()})));
            return;
        }
        level.names->Sort();
        level.folder = std::move(opened.folder);
        level.id = opened.id;
        level.shownEnd = m_shown.size();
        // The system's own separator: a backslash on Windows, as its users write paths.
        if (m_shown.empty() || !IsSeparator(m_shown.back()))
            m_shown += static_cast<char>(fs::path::preferred_separator);
        level.prefixEnd = m_shown.size();
        level.prefix = std::make_shared<const std::string>(m_shown);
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

void ForEachFileOf(const FolderSlice& slice, const std::function<bool(FileToList& file)>& file) {
    std::string shown;
    for (std::size_t i = slice.begin; i < slice.end; ++i) {
        const NameView name = slice.names->Name(i);
        const EntryKind kind = slice.names->Kind(i);
        // The media files that -r lists without --all; other names cost no look.
        const bool media = HasMediaExtension(name);
        if (!media && !slice.all) continue;
        bool regular = kind == EntryKind::kRegular;
        if (kind == EntryKind::kLink) {
            const EntryKind target = walk::KindOf(*slice.folder, name, true);
            if (target == EntryKind::kFolder) continue;  // links to folders are not followed
            regular = target == EntryKind::kRegular;
        }
        if (!media && !regular) continue;
        const fs::path::string_type owned(name);
        shown.assign(*slice.prefix).append(ShownName(owned));
        FileToList entry{slice.folder, {owned, shown}, kind == EntryKind::kRegular};
        if (!file(entry)) return;
    }
}

void WalkFolder(const FileArgument& folder, bool all, const WalkVisitor& visit) {
    Walker(all, visit).Walk(folder);
}

}  // namespace fennix::lister

#include "app/dialog_catalogs.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include <wx/intl.h>
#include <wx/translation.h>

#include "translation/catalog_folder.h"
#include "translation/translate.h"

namespace {

using fennix::translation::kDomain;

// wx answers with wxString; the texts are asked for as UTF-8 C strings, so
// each answer is kept, converted once, for the program's life.
const char* WxLookUp(const char* english, const char* plural, std::uint64_t count) {
    wxTranslations* translations = wxTranslations::Get();
    if (translations == nullptr) return nullptr;
    const wxString* found =
        plural == nullptr ? translations->GetTranslatedString(wxString::FromUTF8(english), kDomain)
                          : translations->GetTranslatedString(
                                wxString::FromUTF8(english), static_cast<unsigned>(count), kDomain);
    if (found == nullptr) return nullptr;
    static std::mutex lock;
    static std::unordered_set<std::string> kept;
    const std::lock_guard<std::mutex> guard(lock);
    return kept.insert(found->utf8_string()).first->c_str();
}

}  // namespace

void UseDialogCatalogs() {
    const std::filesystem::path folder = fennix::translation::CatalogFolder();
    if (folder.empty()) return;
#ifdef __WXMSW__
    const wxString prefix(folder.wstring());
#else
    // Bytes on POSIX: a folder whose name is not UTF-8 gives no catalogs, not a throw.
    const wxString prefix = wxString::FromUTF8(folder.string());
    if (prefix.empty()) return;
#endif  // __WXMSW__
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(prefix);
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    // English is the texts' own language: no catalog is loaded for it.
    if (!translations->AddCatalog(kDomain, wxLANGUAGE_ENGLISH_US)) return;
    fennix::translation::SetLookUp(&WxLookUp);
}

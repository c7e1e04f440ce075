/*
 * Shows one stream's details, together with a codec answer that may still be on its way. The
 * constructor lays out the fixed buttons, and Fill rebuilds the body above them from m_info,
 * m_installNote and the chosen device whenever one of these changes. While m_info is empty a timer
 * asks m_answer for the result; a finished install takes a new answer and starts the timer again.
 * Text words the same state for the clipboard, so what Fill shows and what Text gives must be
 * changed together. ShowDevices and OfferRepair add their parts to a box that is already built.
 */
#include "app/stream_details_box.h"

#include <optional>
#include <system_error>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#if wxUSE_PROGRESSDLG
#include <wx/progdlg.h>
#endif
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/stream_details_text.h"
#include "app/stream_facts_text.h"
#include "links/failure_box.h"
#include "links/launch_platform.h"
#include "links/launcher.h"
#include "repair/repair_file.h"
#include "repair/repairable.h"
#include "translation/translate.h"

namespace {

using fennix::details::DetailLine;
using fennix::translation::Tr;
using fennix::translation::TrFormat;

// Spacing in dialog units, as the templates of the other dialogs use them.
constexpr int kMargin = 7;
constexpr int kGap = 4;
// A pending answer is asked for at this interval, so once ready it shows up about 50 ms late at
// worst while the event loop is free.
constexpr int kPollMs = 50;

// The input must be valid UTF-8: FromUTF8 gives an empty string for anything else, and the text
// would silently vanish from the box.
wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Opens a file with the desktop's program for its type. The opener may take
// seconds, so it runs off the UI thread; only a failure comes back, as a box
// that names the file.
void OpenDocumentQuietly(const wxString& path) {
    // The thread and its callback outlive this call, so they capture this string by value and not
    // the caller's wxString.
    const std::string utf8 = path.utf8_string();
    try {
        std::thread([utf8] {
            const int result = links::OpenDocument(utf8);
            // A result above the limit counts as opened and needs no word to the user.
            if (result > links::kLaunchFailureLimit || wxTheApp == nullptr) return;
            // Windows may be made on the main thread alone, so CallAfter queues the bell and the
            // box there.
            wxTheApp->CallAfter([utf8, result] {
                wxBell();
                links::ShowFailureBox(nullptr, Utf8(links::DocumentFailureMessage(result, utf8)),
                                      Utf8(utf8), links::kCopyPathLabel);
            });
        }).detach();
    } catch (const std::system_error&) {
        wxBell();  // no thread to be had
    }
}

// There is no default case, so a compiler can warn when an outcome is added. kFailed leaves the
// switch and shares the last return with values outside the enumeration.
wxString OutcomeText(fennix::codecs::InstallOutcome outcome) {
    switch (outcome) {
        case fennix::codecs::InstallOutcome::kInstalled:
            return Utf8(Tr("A decoder was installed."));
        case fennix::codecs::InstallOutcome::kNotFound:
            return Utf8(Tr("The installer found no package with a decoder for this format."));
        case fennix::codecs::InstallOutcome::kDeclined:
            return Utf8(Tr("The installation was cancelled."));
        case fennix::codecs::InstallOutcome::kFailed:
            break;
    }
    return Utf8(Tr("The installation failed."));
}

}  // namespace

// The stream, row and health are copied, but the look-up is held by reference and must outlive the
// box. The buttons have to exist before the first Fill, which shows or hides m_install.
CStreamDetailsBox::CStreamDetailsBox(wxWindow* parent, const fennix::StreamInfo& stream,
                                     const fennix::StreamRow& row, const fennix::FileHealth& health,
                                     fennix::codecs::CodecAnswer answer,
                                     fennix::codecs::CodecLookup& lookup)
    : m_stream(stream),
      m_row(row),
      m_health(health),
      m_answer(std::move(answer)),
      m_lookup(lookup),
      m_poll(this) {
    Create(parent, wxID_ANY, Utf8(Tr("Stream details")), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE);
    // Comes before the conversions and the child windows: dialog units scale with the dialog's
    // font, and the children take it over from their parent.
    if (parent != nullptr) SetFont(parent->GetFont());
    const int margin = ConvertDialogToPixels(wxSize(kMargin, 0)).x;
    const int gap = ConvertDialogToPixels(wxSize(kGap, 0)).x;

    auto* top = new wxBoxSizer(wxVERTICAL);
    // The body has a sizer of its own so that Fill can empty it without touching the buttons.
    m_body = new wxBoxSizer(wxVERTICAL);
    top->Add(m_body, 1, wxEXPAND | wxALL, margin);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_install = new wxButton(this, kInstallId, Utf8(Tr("&Install...")));
    buttons->Add(m_install, 0, wxRIGHT, gap);
    m_repair = new wxButton(this, kRepairId, Utf8(Tr("&Repair a copy...")));
    // Stays hidden until OfferRepair finds a path and a health that call for it.
    m_repair->Hide();
    buttons->Add(m_repair, 0, wxRIGHT, gap);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_COPY, Utf8(Tr("&Copy"))), 0, wxRIGHT, gap);
    auto* close = new wxButton(this, wxID_OK, Utf8(Tr("Close")));
    buttons->Add(close);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, margin);
    SetSizer(top);
    close->SetDefault();
    close->SetFocus();
    // Escape works like the Close button, which carries wxID_OK; the box has no Cancel button.
    SetEscapeId(wxID_OK);

    Bind(wxEVT_TIMER, &CStreamDetailsBox::OnPoll, this);
    Bind(wxEVT_BUTTON, &CStreamDetailsBox::OnCopy, this, wxID_COPY);
    Bind(wxEVT_BUTTON, &CStreamDetailsBox::OnInstall, this, kInstallId);
    Bind(wxEVT_BUTTON, &CStreamDetailsBox::OnRepair, this, kRepairId);

    // An answer that is already there goes into the first Fill and the timer never starts.
    // Otherwise the first Fill says that the codec is being looked up, and OnPoll fills the box
    // again.
    if (const fennix::codecs::CodecInfo* info = m_answer.Get())
        m_info = *info;
    else
        m_poll.Start(kPollMs);
    Fill();
    CentreOnParent();
}

// Must be called after each change to m_info, m_installNote or the device choice. It destroys the
// old texts, so no pointer to a control inside m_body may be kept across a call.
void CStreamDetailsBox::Fill() {
    Freeze();
    // With true the text windows are destroyed as well; without it they would stay on the dialog
    // with no sizer to place them.
    m_body->Clear(true);
    const int gap = ConvertDialogToPixels(wxSize(kGap, 0)).x;
    const int lineGap = ConvertDialogToPixels(wxSize(0, 2)).y;
    auto* grid = new wxFlexGridSizer(2, lineGap, gap);
    const auto add = [&](const std::vector<DetailLine>& lines) {
        for (const DetailLine& line : lines) {
            // The grid takes its cells in order, so a line without a label still needs an empty
            // text in the first column. Otherwise its text would slip to the left and shift all
            // that follows.
            grid->Add(new wxStaticText(this, wxID_ANY,
                                       line.label.empty() ? wxString() : Utf8(line.label) + ":"));
            // A '&' in a name is the name's, not a mnemonic.
            grid->Add(
                new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(Utf8(line.text))));
        }
    };
    // The verdict comes first, in words; the details follow.
    m_body->Add(new wxStaticText(this, wxID_ANY, Utf8(fennix::details::VerdictText(Info()))), 0,
                wxBOTTOM, ConvertDialogToPixels(wxSize(0, kMargin)).y);
    add(fennix::details::StreamLines(m_stream, m_row, Info()));
    add(fennix::details::DecoderLines(Info()));
    add(fennix::details::ExcludedDecoderLines(Info()));
    m_body->Add(grid);
    m_body->AddSpacer(ConvertDialogToPixels(wxSize(0, kMargin)).y);
    for (const std::string& line : fennix::details::HealthLines(m_health))
        m_body->Add(new wxStaticText(this, wxID_ANY, Utf8(line)), 0, wxBOTTOM, lineGap);
    if (!m_installNote.empty()) m_body->Add(new wxStaticText(this, wxID_ANY, m_installNote));
    for (const std::string& line : DeviceVerdictLines())
        m_body->Add(new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(Utf8(line))), 0,
                    wxTOP, lineGap);

    const fennix::codecs::CodecInfo* info = Info();
    // Without an answer there is nothing to request, so the button is also hidden while a look-up
    // runs.
    m_install->Show(info != nullptr && info->canInstall);
    Layout();
    // The number of lines changes between calls; this fits the dialog to them and makes that its
    // new minimum size.
    GetSizer()->SetSizeHints(this);
    Thaw();
}

// Adds the install note and the device lines in the order in which Fill shows them. Mnemonics are
// not escaped here, since no control interprets the text.
wxString CStreamDetailsBox::Text() const {
    wxString text = Utf8(fennix::details::DetailsText(m_stream, m_row, m_health, Info()));
    if (!m_installNote.empty()) text += m_installNote + "\n";
    for (const std::string& line : DeviceVerdictLines()) text += Utf8(line) + "\n";
    return text;
}

void CStreamDetailsBox::ShowDevices(const std::vector<fennix::StreamInfo>& streams) {
    m_fileStreams = streams;
    m_devices = fennix::devices::LoadDeviceCatalog(fennix::devices::UserDeviceFolder());
    // The row is built on the first call alone; a later call keeps the control and refills its
    // list.
    if (m_deviceChoice == nullptr) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, Utf8(Tr("&Device:"))), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, ConvertDialogToPixels(wxSize(kGap, 0)).x);
        m_deviceChoice = new wxChoice(this, kDeviceId);
        row->Add(m_deviceChoice, 1);
        // Index 1 puts the row between the body at 0 and the buttons, which move down to 2.
        GetSizer()->Insert(1, row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
                           ConvertDialogToPixels(wxSize(kMargin, 0)).x);
        Bind(wxEVT_CHOICE, &CStreamDetailsBox::OnDevice, this, kDeviceId);
    }
    m_deviceChoice->Clear();
    // "(none)" takes entry 0, so devices[i] sits at entry i + 1. OnDevice and DeviceVerdictLines
    // subtract that one again.
    m_deviceChoice->Append(Utf8(Tr("(none)")));
    const std::string chosen =
        fennix::devices::LoadDeviceChoice(fennix::devices::DeviceChoiceFile());
    // Stays at "(none)" when the remembered name is no longer in the catalog.
    int selection = 0;
    for (const fennix::devices::DeviceProfile& d : m_devices.devices) {
        m_deviceChoice->Append(Utf8(d.title));
        // The entry was just appended, so its index is the count less one: the first device makes
        // the count 2 and gets 1. If two devices share the name, the later one is selected.
        if (d.name == chosen) selection = int(m_deviceChoice->GetCount()) - 1;
    }
    // Setting the selection from code sends no event: OnDevice does not run, nothing is saved, and
    // Fill has to be called here.
    m_deviceChoice->SetSelection(selection);
    Fill();
}

std::vector<std::string> CStreamDetailsBox::DeviceVerdictLines() const {
    if (m_deviceChoice == nullptr) return {};
    const int selection = m_deviceChoice->GetSelection();
    // Covers both no selection (-1) and "(none)" (0), and keeps the index inside the list: entry 3
    // reads devices[2].
    if (selection <= 0 || std::size_t(selection) > m_devices.devices.size()) return {};
    return fennix::details::DeviceLines(m_fileStreams, m_health,
                                        m_devices.devices[std::size_t(selection) - 1]);
}

void CStreamDetailsBox::OnDevice(wxCommandEvent& WXUNUSED(event)) {
    const int selection = m_deviceChoice->GetSelection();
    // The name is saved and not the position, so the choice survives a catalog whose order
    // changes.
    const std::string name = selection > 0 && std::size_t(selection) <= m_devices.devices.size()
                                 ? m_devices.devices[std::size_t(selection) - 1].name
                                 : std::string();
    // Not being able to remember the choice changes nothing shown now.
    (void)fennix::devices::SaveDeviceChoice(fennix::devices::DeviceChoiceFile(), name);
    Fill();
}

void CStreamDetailsBox::OnPoll(wxTimerEvent& WXUNUSED(event)) {
    const fennix::codecs::CodecInfo* info = m_answer.Get();
    if (info == nullptr) return;
    // Stopped before the answer is used, so that each answer fills the box once.
    m_poll.Stop();
    m_info = *info;
    Fill();
}

void CStreamDetailsBox::OnCopy(wxCommandEvent& WXUNUSED(event)) {
    // Holds the clipboard open until the function returns; it tests false when the clipboard could
    // not be opened.
    wxClipboardLocker locker;
    if (!locker) {
        wxBell();
        return;
    }
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(Text()));
    // The text stays on the clipboard after Fennix ends.
    wxTheClipboard->Flush();
}

void CStreamDetailsBox::OnInstall(wxCommandEvent& WXUNUSED(event)) {
    const fennix::codecs::CodecInfo* info = Info();
    if (info == nullptr) return;
    // Said first: an installer may answer before RequestInstall returns.
    m_installNote = Utf8(Tr("The installer is asking for a decoder..."));
    // Stays disabled until the outcome arrives, so this box has one request running at a time.
    m_install->Disable();
    // The box may be gone when the installer ends: a weak hold on it.
    wxWeakRef<CStreamDetailsBox> self(this);
    const bool started = m_lookup.RequestInstall(*info, [self](fennix::codecs::InstallOutcome o) {
        if (!self) return;
        self->m_installNote = OutcomeText(o);
        self->m_install->Enable();
        if (o == fennix::codecs::InstallOutcome::kInstalled) {
            // Asked again, the registry now names the new decoder.
            self->m_answer = self->m_lookup.Describe(self->m_stream);
            // With m_info empty, Info returns null again: the box says the codec is being looked
            // up and hides the button until OnPoll has the new answer.
            self->m_info.reset();
            self->m_poll.Start(kPollMs);
        }
        self->Fill();
    });
    if (!started) {
        m_installNote = Utf8(Tr("The installer could not be started."));
        m_install->Enable();
    }
    // Shows whichever note stands by now: the waiting one, the failure to start, or the outcome if
    // the callback has already run.
    Fill();
}

// May be called again: a file that needs no repair, or an empty path, hides the button once more.
void CStreamDetailsBox::OfferRepair(const std::filesystem::path& path) {
    m_path = path;
    m_repair->Show(!m_path.empty() && fennix::repair::Mendable(m_health));
    Layout();
    GetSizer()->SetSizeHints(this);
}

// IsShown reads the button's own flag, so this holds even before the dialog is on the screen.
bool CStreamDetailsBox::OffersRepair() const {
    return m_repair->IsShown();
}

// Asks for a target, writes the copy there and reports the outcome; m_path itself is just the
// source. It relies on OfferRepair having set m_path, since the button is hidden until then.
void CStreamDetailsBox::OnRepair(wxCommandEvent& WXUNUSED(event)) {
    const std::filesystem::path proposed = fennix::repair::DefaultCopyName(m_path);
    wxFileDialog save(
        this, Utf8(Tr("Repair a copy")), Utf8(fennix::repair::Shown(proposed.parent_path())),
        Utf8(fennix::repair::Shown(proposed.filename())),
        "AVI files (*.avi)|*.avi;*.AVI|All files (*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (save.ShowModal() != wxID_OK) return;
    const std::filesystem::path copy(save.GetPath().utf8_string());
    // A size that cannot be read merely does without the progress display; RepairFile still runs
    // and reports its own outcome.
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(m_path, error);
#if wxUSE_PROGRESSDLG
    std::optional<wxProgressDialog> progress;
    // The error has to be tested as well, because file_size returns the largest possible value on
    // failure, which would pass for a huge file.
    if (!error && size >= kProgressFrom)
        progress.emplace(Utf8(Tr("Repairing")), Utf8(Tr("Copying the movie data...")), 1000, this,
                         wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
    // Scales to the dialog's range of 1000: 5 of 20 bytes give 250, and a total of 0 gives 0
    // instead of a division by zero. Update returns false once Cancel is pressed, and that goes
    // back to RepairFile.
    const auto step = [&](std::uint64_t done, std::uint64_t total) {
        if (!progress) return true;
        return progress->Update(int(total == 0 ? 0 : done * 1000 / total));
    };
    // The dialog asked about an existing file already.
    const fennix::repair::FileRepair r = fennix::repair::RepairFile(m_path, copy, true, step);
    // The progress dialog blocks the application's other windows, so it has to go before a result
    // box opens.
    progress.reset();
#else
    // A toolkit built without progress dialogs: the busy cursor says it is working.
    (void)size;
    std::optional<wxBusyCursor> busy;
    if (!error && size >= kProgressFrom) busy.emplace();
    const fennix::repair::FileRepair r = fennix::repair::RepairFile(m_path, copy, true);
    busy.reset();
#endif
    // The user cancelled and knows it, so no box follows.
    if (r.outcome == fennix::repair::Outcome::kCancelled) return;
    if (r.outcome != fennix::repair::Outcome::kWritten) {
        const wxString text = r.outcome == fennix::repair::Outcome::kNotNeeded
                                  ? Utf8(TrFormat("{1} needs no repair: {2}.",
                                                  {fennix::repair::Shown(m_path), r.message}))
                              : r.outcome == fennix::repair::Outcome::kRefused
                                  ? Utf8(TrFormat("The copy was not made: {1} {2}.",
                                                  {fennix::repair::Shown(m_path), r.message}))
                                  : Utf8(TrFormat("The copy was not made: {1}.", {r.message}));
        wxMessageBox(text, Utf8(Tr("Repair a copy")), wxOK | wxCENTRE, this);
        return;
    }
    wxMessageDialog done(this,
                         Utf8(fennix::repair::ResultText(fennix::repair::Shown(m_path),
                                                         fennix::repair::Shown(copy), r)),
                         Utf8(Tr("Repair a copy")), wxYES_NO | wxNO_DEFAULT | wxCENTRE);
    // The button renamed to "Open the copy" still answers wxID_YES, and Enter falls on "Close"
    // because No is the default.
    done.SetYesNoLabels(Utf8(Tr("&Open the copy")), Utf8(Tr("Close")));
    if (done.ShowModal() == wxID_YES) OpenDocumentQuietly(save.GetPath());
}

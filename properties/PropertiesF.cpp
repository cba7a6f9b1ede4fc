#include "properties/PropertiesF.h"

#include "common/AttributeCascade.h"
#include "common/DateText.h"

#include <exception>

namespace tarnwick {

namespace {

// The bits the dialog shows as check boxes.
constexpr int BoxMask = ReadOnly | Hidden | System | Archive;

// The value as the dialog reads and writes it: a 16-bit signed integer.
// A value that does not fit fails with 6 "Overflow".
std::int16_t SixteenBits(int value)
{
    if (value < INT16_MIN || value > INT16_MAX)
        throw PlatformError(Overflow);
    return static_cast<std::int16_t>(value);
}

// A date read, or none when the file cannot tell it.
template <typename Read>
std::optional<DateTime> DateOrNone(Read read)
{
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A date as the user reads it, or "?" when the file could not tell it.
std::string DateOrQuestionMark(const std::optional<DateTime>& date)
{
    try {
        return date ? GeneralDateText(*date) : "?";
    } catch (const std::exception&) {
        return "?";
    }
}

} // namespace

PropertiesF::PropertiesF(Desktop& desktop)
    : m_desktop(desktop)
{
    Form.SetCaption("Properties");
    Form.SetBorder(BorderStyle::FixedDialog);
    Form.SetShowInTaskbar(false);
    Form.SetClosesOnEscape(true);
    Form.Move(0, 0, 5415, 2850);
    Form.CentreOnScreen();

    FilePath.Move(60, 60, 5355, 555);
    Frame1.Move(60, 660, 5295, 1095);
    ROChk.Move(180, 300, 1695, 255);
    HiddenChk.Move(1740, 300, 1635, 255);
    SystemChk.Move(3000, 300, 1695, 255);
    ArchiveChk.Move(4140, 300, 975, 255);
    AttributeLbl.Move(120, 720, 4935, 255);
    Sizelbl.Move(60, 1800, 1875, 255);
    Typelbl.Move(60, 2160, 1875, 615);
    Label1.Move(2040, 1800, 1095, 255);
    Label2.Move(2040, 2160, 1095, 255);
    Label3.Move(2040, 2520, 1095, 255);
    Createdlbl.Move(3180, 1800, 2115, 255);
    Modifiedlbl.Move(3180, 2160, 2115, 255);
    Accessedlbl.Move(3180, 2520, 2115, 255);

    Form.Unload = [this] { Form_Unload(); };
}

FileLook FileLook::Read(const File& file)
{
    FileLook look;
    try {
        look.Attributes = file.Attributes();
        look.Size = file.Size();
        look.Type = file.Type();
    } catch (...) {
        look.Failure = std::current_exception();
        return look;
    }
    look.Created = DateOrNone([&] { return file.DateCreated(); });
    look.Modified = DateOrNone([&] { return file.DateLastModified(); });
    look.Accessed = DateOrNone([&] { return file.DateLastAccessed(); });
    return look;
}

void PropertiesF::Display(std::shared_ptr<File> FileO)
{
    if (!FileO || Form.IsShown())
        return;
    const FileLook look = FileLook::Read(*FileO);
    Display(std::move(FileO), look);
}

void PropertiesF::Display(std::shared_ptr<File> FileO, const FileLook& look)
{
    // The dialog is modal: a second call while it is up would swap the file
    // under the user's changes.
    if (!FileO || Form.IsShown())
        return;
    Clear();
    try {
        PropFile = std::move(FileO);
        FilePath.SetCaption(PropFile->Path());
        if (look.Failure)
            std::rethrow_exception(look.Failure);

        const std::int16_t value = SixteenBits(look.Attributes);
        // The cascade reads the low eight bits; bits above them have no
        // meaning here and are carried through as they are.
        const int low = static_cast<std::uint16_t>(value) & 0xFF;
        const int high = static_cast<std::uint16_t>(value) & 0xFF00;
        const CascadedAttributes bits = AttributeCascade(low);
        int kept = high;
        std::string words;
        if (bits.Compressed) {
            kept += Compressed;
            words += "Compressed, ";
        }
        if (bits.Shortcut) {
            kept += Shortcut;
            words += "Shortcut, ";
        }
        ArchiveChk.SetValue(bits.Archive ? 1 : 0);
        if (bits.Directory) {
            kept += Directory;
            words += "Directory, ";
        }
        if (bits.Volume) {
            kept += Volume;
            words += "Volume, ";
        }
        SystemChk.SetValue(bits.System ? 1 : 0);
        HiddenChk.SetValue(bits.Hidden ? 1 : 0);
        ROChk.SetValue(bits.ReadOnly ? 1 : 0);
        if (words.size() > 2)
            words.resize(words.size() - 2);
        AttributeLbl.SetCaption(words);
        KeptBits = static_cast<std::int16_t>(static_cast<std::uint16_t>(kept));
        m_shownAttributes = value;

        Sizelbl.SetCaption("Size: " + std::to_string(look.Size) + " Bytes");
        Typelbl.SetCaption("Type: " + look.Type);
    } catch (const std::exception& failure) {
        Clear();
        m_desktop.MsgBox("The file attributes could not be read. The reason is: " + AsPlatformError(failure).Text(),
                         MsgButtons::OkOnly, DefaultTitle);
        return;
    }

    Createdlbl.SetCaption(DateOrQuestionMark(look.Created));
    Modifiedlbl.SetCaption(DateOrQuestionMark(look.Modified));
    Accessedlbl.SetCaption(DateOrQuestionMark(look.Accessed));

    Form.ShowModal();
}

void PropertiesF::Form_Unload()
{
    if (!PropFile)
        return;
    // Only the boxes the user changed are written, onto the file's attributes
    // as they stand now: a bit the user did not touch is never changed, not
    // even one another program changed while the dialog was open, and a
    // dialog closed without a change writes nothing.
    const int changed = (BoxBits() ^ m_shownAttributes) & BoxMask;
    if (changed != 0) {
        const std::shared_ptr<File> file = PropFile;
        const int boxes = BoxBits();
        auto write = [file, changed, boxes] {
            const std::int16_t current = SixteenBits(file->Attributes());
            // A link has no attributes of its own here: writing them would
            // change the file it points to, which the user did not pick.
            if ((current & 0xFF & Shortcut) != 0)
                throw PlatformError(PathFileAccessError, ErrorDescription(PathFileAccessError) + ": " + file->Path()
                                                             + " (a link: its attributes are those of its target)");
            const auto wanted = static_cast<std::int16_t>((current & ~changed) | (boxes & changed));
            if (wanted != current)
                file->SetAttributes(wanted);
        };
        auto failed = [this](const std::exception& failure) {
            m_desktop.MsgBox("The file attributes could not be set. The reason for this is: "
                                 + AsPlatformError(failure).Text(),
                             MsgButtons::OkOnly, DefaultTitle);
        };
        if (m_run) {
            m_run(std::move(write), std::move(failed));
        } else {
            try {
                write();
            } catch (const std::exception& failure) {
                failed(failure);
            }
        }
    }
    Clear();
}

int PropertiesF::BoxBits() const
{
    return ROChk.Value() * ReadOnly + HiddenChk.Value() * Hidden + SystemChk.Value() * System
        + ArchiveChk.Value() * Archive;
}

void PropertiesF::Clear()
{
    PropFile.reset();
    KeptBits = 0;
    m_shownAttributes = 0;
    FilePath.SetCaption("");
    for (CheckBox* box : {&ROChk, &HiddenChk, &SystemChk, &ArchiveChk})
        box->SetValue(0);
    AttributeLbl.SetCaption("");
    Sizelbl.SetCaption("Size");
    Typelbl.SetCaption("Type");
    Createdlbl.SetCaption("Created");
    Modifiedlbl.SetCaption("Modified");
    Accessedlbl.SetCaption("Accessed");
}

} // namespace tarnwick

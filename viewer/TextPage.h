#pragma once

#include "viewer/BigTextPage.h"
#include "viewer/PageContext.h"
#include "viewer/SaveTarget.h"
#include "viewer/TextFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

// The viewer's text page: a text file read and decoded whole beside the
// window as a job and shown, editable with a Save button when allowed, and
// saved back byte for byte beside the window; a file too big to read whole
// is handed on to the big text page.
class TextPage {
public:
    TextPage(PageContext& context, SaveTarget& target, BigTextPage& big)
        : m_context(context), m_target(target), m_big(big)
    {
    }

    // Starts loading `path`, editable when `saveButton` is -1; the text
    // shows in the load's completion unless another load or a close came first.
    void Load(const std::string& path, std::int16_t saveButton);
    // Saves the text read whole through `output`, bound to the file (see
    // SaveTarget::Begin); `saved` is told how it ended.
    void Save(std::shared_ptr<TextOutput> output, SaveTarget::Saved saved);
    // True when the text read whole differs from what was last loaded or saved.
    bool Differs() const;

private:
    struct SaveWork;
    // What a load that failed shows, and `why` when it could say where it failed.
    void ShowLoadFailure(const std::string& why = {});
    // The encoded bytes are written beside the file and put in its place.
    void Write(const std::shared_ptr<SaveWork>& work, std::shared_ptr<TextOutput> output, SaveTarget::Saved saved);

    PageContext& m_context;
    SaveTarget& m_target;
    BigTextPage& m_big;
    // How the file at the save path was written, line by line, so Save writes it the same way.
    TextFormat m_saveFormat;
    // The lines as last saved, to tell unsaved edits; none: as loaded.
    std::shared_ptr<const LongTextStore::Snapshot> m_saved;
};

} // namespace tarnwick

#pragma once

#include "viewer/PageContext.h"
#include "viewer/RawDump.h"

#include <cstdint>
#include <string>

namespace tarnwick {

// The viewer's raw dump: a window of about five kilobytes of a file in
// hexadecimal, decimal or text form, read beside the window as a job and
// shown in its completion; the scroll bar moves the window through the file.
class RawPage {
public:
    explicit RawPage(PageContext& context) : m_context(context) {}

    // The first window, from the file's first byte; `size` 0 becomes 1.
    void Load(const std::string& path, std::int32_t& size, std::int16_t method);
    // The window that starts after `startKByte` kilobytes, to `finishKByte`.
    void Window(const std::string& path, std::int32_t startKByte, std::int32_t finishKByte, std::int16_t method);
    // The bar moved: the window it leads to, read anew (a newer move wins).
    void BarChanged();

    const std::string& Path() const { return m_path; }
    std::int32_t Size() const { return m_size; }
    std::int16_t Method() const { return m_method; }

private:
    // The bar back at its top: the first window again, labelled as the load labelled it.
    void TopWindow();
    void ShowKilobytes(std::int64_t start, std::int64_t finish);
    // What a failed dump shows: the message in place of everything before.
    void ShowFailure(const std::string& path, std::exception_ptr failure);

    PageContext& m_context;
    std::string m_path;
    std::int32_t m_size = 0;
    std::int16_t m_method = 0;
    // Where the dump's bar values lead in the file shown.
    RawBarScale m_scale;
};

} // namespace tarnwick

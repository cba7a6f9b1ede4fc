/*
 * Turns a View kind's four-letter code into a request for a path, and moves a path onto a new name
 * when the file or folder it lies in was renamed.
 */
#include "app/Requests.h"

namespace tarnwick {

ViewRequest RequestFor(const std::string& code, const std::string& path)
{
    static const struct {
        const char* code;
        ViewKind kind;
    } kinds[] = {{"TXT ", ViewKind::Text},
                 {"PIC ", ViewKind::Picture},
                 {"HTM ", ViewKind::Html},
                 {"MED ", ViewKind::Media},
                 {"RAW ", ViewKind::Raw}};
    for (const auto& each : kinds)
        if (code == each.code)
            return {each.kind, path};
    // An unknown code gives Kind None with an empty path.
    return {};
}

std::string Rebased(const std::string& path, const std::string& oldPath, const std::string& newPath)
{
    if (oldPath.empty() || path.compare(0, oldPath.size(), oldPath) != 0)
        return path;
    // A match must end on a whole name: "C:\Docs2\a" against "C:\Docs" meets '2', not '\', so it
    // stays unchanged.
    if (path.size() > oldPath.size() && path[oldPath.size()] != '\\' && oldPath.back() != '\\')
        return path;
    return newPath + path.substr(oldPath.size());
}

} // namespace tarnwick

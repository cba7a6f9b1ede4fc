#pragma once

#include <grp.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tarnwick::test {

// While it lives, the whole test process (every thread, the windows' workers
// too) acts as the user "nobody" (65534): its effective user and group, with
// no other groups, so that what only root may do fails as for any user.
// Root stays the saved user and comes back when it goes. Needs root: else
// Active() is false and Why() says so, for GTEST_SKIP.
class ScopedNobody {
public:
    static constexpr uid_t User = 65534;
    static constexpr gid_t Group = 65534;

    ScopedNobody()
    {
        if (geteuid() != 0) {
            m_why = "the tests do not run as root, so they cannot act as another user";
            return;
        }
        m_groups.resize(static_cast<std::size_t>(getgroups(0, nullptr)));
        if (getgroups(static_cast<int>(m_groups.size()), m_groups.data()) < 0)
            m_groups.clear();
        m_saved = true;
        if (setgroups(0, nullptr) != 0
            || setresgid(-1, Group, -1) != 0 || setresuid(-1, User, -1) != 0) {
            Restore();
            m_why = "root could not act as the user nobody";
            return;
        }
        m_active = true;
    }
    ~ScopedNobody() { Restore(); }
    ScopedNobody(const ScopedNobody&) = delete;
    ScopedNobody& operator=(const ScopedNobody&) = delete;

    bool Active() const { return m_active; }
    const std::string& Why() const { return m_why; }

private:
    void Restore()
    {
        if (!m_saved)
            return;
        m_saved = false;
        setresuid(-1, 0, -1);
        setresgid(-1, 0, -1);
        setgroups(m_groups.size(), m_groups.data());
    }

    bool m_active = false;
    bool m_saved = false;
    std::string m_why;
    std::vector<gid_t> m_groups;
};

} // namespace tarnwick::test

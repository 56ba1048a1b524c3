// Runs the desktop scenarios under Xvfb, when xvfb-run is installed.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

TEST(DesktopTest, ScenariosUnderXvfb)
{
    if (access("/usr/bin/xvfb-run", X_OK) != 0)
        GTEST_SKIP() << "xvfb-run is not installed: the runs in daemon windows are not checked";
    // Two xvfb-run -a started together may pick the same display number; the
    // one that loses says so, and is simply started again.
    std::string output;
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        output.clear();
        status = 0;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char* argv[] = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", DESKTOP_SCENARIO, nullptr};
        // The program must pick the desktop backend on the display xvfb-run gives.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KESTRUNE_HEADLESS=", 18) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
        close(fds[0]);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (output.find("Xvfb failed to start") == std::string::npos)
            break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

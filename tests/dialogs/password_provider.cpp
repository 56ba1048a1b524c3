// A stand-in for the Windows 9x password providers, built twice: as
// "PASSWORD.CPL" (the check) and as "MPR.DLL" (the change). It records how it
// was called so that the tests can look.
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_verifyCalls = 0;
int g_verifyAnswer = 0;
char g_provider[64];
void* g_window = nullptr;
int g_changeCalls = 0;
}  // namespace

EXPORT int VerifyScreenSavePwd(void*)
{
    ++g_verifyCalls;
    return g_verifyAnswer;
}

EXPORT unsigned PwdChangePasswordA(const char* provider, void* window, unsigned, void*)
{
    ++g_changeCalls;
    std::strncpy(g_provider, provider ? provider : "", sizeof g_provider - 1);
    g_window = window;
    return 0;
}

EXPORT void ProviderSetAnswer(int answer) { g_verifyAnswer = answer; }
EXPORT int ProviderVerifyCalls() { return g_verifyCalls; }
EXPORT int ProviderChangeCalls() { return g_changeCalls; }
EXPORT const char* ProviderLastProvider() { return g_provider; }
EXPORT void* ProviderLastWindow() { return g_window; }

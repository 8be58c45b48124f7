// A shared library that offers no registration export, for the host's loader tests.
extern "C" int quorvelTestNothingToRegister()
{
    return 0;
}

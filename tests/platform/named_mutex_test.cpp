// Named mutexes: one per name and display, held through an X selection, so that the X
// server decides between processes and a holder that goes frees the name.
#include "tests/platform/core_support.h"

namespace {

using core_test::otherConnection;

TEST(NamedMutex, TheFirstOnTheDisplayHoldsTheNameUntilItGoes)
{
    // Another program holds one name already.
    Display* other = otherConnection();
    Atom taken = XInternAtom(other, "_LUNMERE_TEST_TAKEN", False);
    Window holder = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, taken, holder, CurrentTime);
    XSync(other, False);
    EXPECT_NE(nullptr, CreateMutexA(nullptr, TRUE, "_LUNMERE_TEST_TAKEN"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    // A free name becomes ours, and the rest of the display sees it held.
    EXPECT_NE(nullptr, CreateMutexA(nullptr, TRUE, "_LUNMERE_TEST_FREE"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_NE(static_cast<Window>(None),
              XGetSelectionOwner(other, XInternAtom(other, "_LUNMERE_TEST_FREE", False)));
    CreateMutexA(nullptr, TRUE, "_LUNMERE_TEST_FREE");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    // The other program's holder goes: the name is free again and the next one takes it.
    XDestroyWindow(other, holder);
    XSync(other, False);
    CreateMutexA(nullptr, TRUE, "_LUNMERE_TEST_TAKEN");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());

    // Unnamed mutexes are never shared.
    EXPECT_NE(nullptr, CreateMutexA(nullptr, FALSE, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
}

} // namespace

TEST(NamedMutex, AWaitingProcessTakesTheNameWhenItsHolderGoes)
{
    Display* other = otherConnection();
    Atom name = XInternAtom(other, "_LUNMERE_TEST_WAIT", False);
    Window holder = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, name, holder, CurrentTime);
    XSync(other, False);

    HANDLE mutex = CreateMutexA(nullptr, TRUE, "_LUNMERE_TEST_WAIT");
    ASSERT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mutex, 0));
    EXPECT_EQ(holder, XGetSelectionOwner(other, name));

    XDestroyWindow(other, holder);
    XSync(other, False);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(mutex, 0));
    Window owner = XGetSelectionOwner(other, name);
    EXPECT_NE(static_cast<Window>(None), owner);
    EXPECT_NE(holder, owner);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(mutex, 0));   // still ours
}

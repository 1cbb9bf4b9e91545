// Shared set-up for the shell's unit tests: a fresh platform double and shell record per
// test, and a stand-in scene procedure that records what reaches it.
#pragma once

#include "platform/double/platform_double.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

struct SceneMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    size_t callsBefore;   // how many platform calls had been made when the scene was entered
};

// The stand-in scene: it records every message, answers create with createResult and runs
// onCreate inside it, validates on paint, and hands everything but create, paint, timer
// and destroy to ShellDefaultProc, as the real scene does.
struct SceneSeam {
    std::vector<SceneMessage> messages;
    LRESULT createResult = 0;
    std::function<void(HWND)> onCreate;
    std::function<void(HWND, UINT)> onMessage;   // runs first, for every message
    bool answerEverything = false;                 // answer every message with answer,
    LRESULT answer = 0;                            // handing nothing on

    std::vector<UINT> messageIds() const;
    int count(UINT message) const;
};

extern SceneSeam sceneSeam;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The saver window as a record of the double, made the way runSaverWindow makes it,
    // without running the loop. Full screen when parent is null.
    HWND makeSaverWindow(HWND parent = nullptr);

    // The window procedure's answer, and the calls it made (the record is cleared first).
    LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    static std::vector<UINT> postedIds(HWND window);
    static int countDefaultProc(UINT message);
};

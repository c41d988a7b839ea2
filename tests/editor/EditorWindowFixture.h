/*
 * Shared fixture for the editor tests. RecordingDelay wraps TestDelay and appends each host edit
 * call to hostLog as a short string: B or E with the index, or S with the index and normalized
 * value. It also records each resize the UI asks for and still passes the resize on to TestDelay.
 * EditorWindowTest builds one such instance per test at 48 kHz, offline and reset. It opens the
 * editor with open(), drives the idle loop with tick() and finds controls by parameter or by type.
 * TearDown closes any window still open.
 */
#pragma once

#include "GraphicsTestSupport.h"
#include "TestDelay.h"

#include "IGraphicsOffscreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace editortest {

using namespace graphicstest;

// An instance that records what its editor asks of the host.
class RecordingDelay : public TestDelay {
public:
    std::vector<std::string> hostLog;
    std::vector<std::pair<int, int>> resizeRequests;

    bool EditorResizeFromUI(int width, int height) override
    {
        resizeRequests.emplace_back(width, height);
        // Forwards after recording, so TestDelay still decides and performs the resize and its
        // result is what the UI sees.
        return TestDelay::EditorResizeFromUI(width, height);
    }

protected:
    void HostBeginEdit(int idx) override { record('B', idx); }
    void HostPerformEdit(int idx, double normalized) override
    {
        std::ostringstream s;
        // Produces entries such as S14=1 for index 14 at normalized 1; the stream's default
        // formatting prints at most six significant digits.
        s << 'S' << idx << '=' << normalized;
        hostLog.push_back(s.str());
    }
    void HostEndEdit(int idx) override { record('E', idx); }

private:
    void record(char kind, int idx)
    {
        std::ostringstream s;
        s << kind << idx;
        hostLog.push_back(s.str());
    }
};

// One instance whose editor opens on an offscreen window, with the fonts and
// the word-mark of the built bundle.
class EditorWindowTest : public ::testing::Test {
protected:
    // Set once for the suite, before any test opens a window, so every editor loads its fonts and
    // images from the same resource folder.
    static void SetUpTestSuite() { IGraphics::SetBundleResourcePath(ORVANTA_BUNDLE_RESOURCES); }
    void TearDown() override
    {
        // Closes only when a window exists, so tests that never opened one, or closed it
        // themselves, tear down without a second close.
        if (plug && plug->HasWindow())
            plug->CloseWindow();
    }

    IGraphicsOffscreen& open()
    {
        plug->OpenWindow(nullptr);
        // The cast yields null, and open() throws, when the UI created is not the offscreen kind;
        // callers rely on a usable reference.
        auto* ui = dynamic_cast<IGraphicsOffscreen*>(plug->GetUI());
        if (!ui)
            throw std::runtime_error("no offscreen window");
        return *ui;
    }
    void tick() { plug->OnTimer(); }

    // The controls of the open window bound to a parameter, in drawing order.
    std::vector<IControl*> controlsOn(int paramIdx) const
    {
        std::vector<IControl*> found;
        plug->GetUI()->ForControlWithParam(paramIdx, [&](IControl* c) { found.push_back(c); });
        return found;
    }
    template <class T> T* findControl() const
    {
        T* found = nullptr;
        plug->GetUI()->ForAllControls([&](IControl* c) {
            // Keeps the first match in iteration order; later controls of the same type are
            // ignored.
            if (!found)
                found = dynamic_cast<T*>(c);
        });
        return found;
    }

    // Built anew for each test when the fixture is constructed; a derived fixture may replace it
    // in its own constructor, as HeaderTest does.
    std::unique_ptr<RecordingDelay> plug = [] {
        auto delay = std::make_unique<RecordingDelay>();
        delay->SetSampleRate(48000.0);
        delay->SetRenderingOffline(true);
        delay->OnReset();
        return delay;
    }();
};

} // namespace editortest

#include "tests/app/AppFixture.h"

#include "platform/desktop/RxSpinEdit.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace {

// Drives the one-second tick by hand. Sync Now is replaced by a stand-in run that records the
// count it saw and, when asked to be slow, keeps the loop turning with the busy state set, as
// a run that waits for its time source does.
class SchedulerForm : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Form1->Timer1->stop();
        ASSERT_TRUE(QObject::disconnect(Form1->Button3, &QPushButton::clicked, Form1, nullptr));
        QObject::connect(Form1->Button3, &QPushButton::clicked, Form1, [this] { run(); });
    }

    void run() {
        seenByRuns.push_back(caption());
        ranAtTick.push_back(tickNo);
        if (busy) {
            ++refused;
            if (onRefused)
                onRefused();
            return;
        }
        ++started;
        if (slowUntil) {
            busy = true;
            platform::waitUntil(slowUntil);
            busy = false;
        }
    }

    void setInterval(const char* h, const char* m, const char* s) {
        Form1->RxSpinEdit2->setText(h);
        Form1->RxSpinEdit3->setText(m);
        Form1->RxSpinEdit4->setText(s);
    }
    std::string caption() const { return Form1->Label3->text().toStdString(); }
    void tick() {
        ++tickNo;
        Form1->Timer1Timer();
    }

    int tickNo = 0;
    std::vector<int> ranAtTick; // the tick during which each click came (0: none, by hand)
    std::vector<std::string> seenByRuns;
    int started = 0, refused = 0;
    bool busy = false;
    std::function<bool()> slowUntil;
    std::function<void()> onRefused;
};

TEST_F(SchedulerForm, TicksStartRunsWhenTheCountReachesTheInterval) {
    const struct {
        const char* name;
        const char *h, *m, *s;
        const char* start;
        int ticks;
        std::vector<int> runs;
        std::vector<std::string> captions; // after each tick
    } cases[] = {
        {"default 12 h: first tick runs at once",
         "12",
         "0",
         "0",
         "23:59:58",
         3,
         {1},
         {"0:0:0", "0:0:1", "0:0:2"}},
        {"24 h never runs, the count wraps",
         "24",
         "0",
         "0",
         "23:59:58",
         3,
         {},
         {"23:59:59", "0:0:0", "0:0:1"}},
        {"24 h 30 min never runs", "24", "30", "0", "23:59:58", 2, {}, {"23:59:59", "0:0:0"}},
        {"5 s: every five ticks after the run",
         "0",
         "0",
         "5",
         "23:59:58",
         12,
         {1, 6, 11},
         {"0:0:0", "0:0:1", "0:0:2", "0:0:3", "0:0:4", "0:0:0", "0:0:1", "0:0:2", "0:0:3", "0:0:4",
          "0:0:0", "0:0:1"}},
        {"unreadable fields count 0: every tick",
         "",
         "abc",
         "",
         "0:0:0",
         2,
         {1, 2},
         {"0:0:0", "0:0:0"}},
        {"a minute passes", "12", "0", "0", "0:0:59", 1, {}, {"0:1:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tickNo = 0;
        ranAtTick.clear();
        setInterval(c.h, c.m, c.s);
        Form1->Label3->setText(c.start);
        std::vector<std::string> captions;
        for (int t = 0; t < c.ticks; ++t) {
            tick();
            captions.push_back(caption());
        }
        EXPECT_EQ(ranAtTick, c.runs);
        EXPECT_EQ(captions, c.captions);
    }
}

TEST_F(SchedulerForm, SyncNowByHandDoesNotShiftTheNextRun) {
    setInterval("0", "0", "5");
    for (int t = 1; t <= 8; ++t) {
        tick();
        if (t == 3) {
            const int before = tickNo;
            tickNo = 0;
            Form1->Button3->click();
            tickNo = before;
            EXPECT_EQ(caption(), "0:0:2");
        }
    }
    EXPECT_EQ(ranAtTick, (std::vector<int>{1, 0, 6}));
    EXPECT_EQ(caption(), "0:0:2");
}

TEST_F(SchedulerForm, TicksDuringASlowRunWriteZeroAndStartNothing) {
    setInterval("0", "0", "5");
    bool released = false;
    slowUntil = [&] { return released; };
    // Let two more scheduled clicks be refused while the run waits, then end it.
    onRefused = [&] {
        if (refused == 3) {
            Form1->Timer1->stop();
            released = true;
        }
    };
    bool timedOut = false;
    QTimer::singleShot(20000, Form1, [&] { timedOut = released = true; });
    Form1->Timer1->setInterval(1); // the real tick, a thousand times faster
    Form1->Timer1->start();

    tick(); // from 23:59:58: the interval is reached, the run starts and waits
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(started, 1);
    // The first nested tick read the count the starting tick had not yet written; later ones
    // counted up from the 0:0:0 it wrote.
    EXPECT_EQ(seenByRuns, (std::vector<std::string>{"23:59:58", "23:59:58", "0:0:4", "0:0:4"}));
    EXPECT_EQ(caption(), "0:0:0"); // written by the starting tick once its run was over
}

TEST_F(SchedulerForm, CountThatDoesNotConvertEndsTheTickInABox) {
    Form1->Label3->setText("x:0:0");
    Form1->Timer1->setInterval(1);
    Form1->Timer1->start();
    bool timedOut = false;
    QTimer::singleShot(20000, Form1, [&] { timedOut = true; });
    platform::waitUntil([&] { return timedOut || !sys().boxes.empty(); });
    Form1->Timer1->stop();
    ASSERT_FALSE(sys().boxes.empty());
    EXPECT_EQ(sys().boxes[0].title, "Tivanel");
    EXPECT_EQ(sys().boxes[0].text, "'x' is not a valid integer value");
    EXPECT_EQ(sys().boxes[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(caption(), "x:0:0");
    EXPECT_EQ(started, 0);
}

} // namespace

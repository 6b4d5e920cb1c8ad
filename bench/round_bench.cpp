// One full round of reports through the window's own routing: every report the module pages
// poll for, one of each kind, routed to the pages the way a connected window receives them.
//   build/bin/bench_round
// The round is collected, not written by hand: with each tab shown in turn, every module
// page runs one second of its ticks; the requests it sends (deduplicated) are answered by the
// simulator's own device, at its factory state. The answers are unchanged between rounds,
// as they are while nobody moves anything: the common case of an idle window.
#include "device.h"
#include "modules/changerecorder.h"
#include "pages/funcwidget.h"
#include "protocol/frame.h"
#include "protocol/router.h"
#include "protocol/transport.h"
#include "session.h"

#include <QApplication>
#include <QPushButton>
#include <QSet>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Round {
    FuncWidget *window = nullptr;
    proto::FrameRouter router;
    std::vector<proto::Frame> reports;
};

Round *g_round = nullptr;

constexpr int kTicksPerSecond = 50;

// Every distinct request the module pages send while each tab is shown for one second.
QList<proto::Frame> pollRequests(FuncWidget &window)
{
    QList<proto::Frame> requests;
    QSet<QByteArray> seen;
    proto::Transport::instance().setSink([&](const QByteArray &bytes) {
        std::optional<proto::Frame> f = proto::decodeFrame(bytes);
        if (!f || f->direction != 0)
            return;
        const QByteArray key = QByteArray(1, char(f->frameClass)) + char(f->frameType) +
                               char(f->paramCode) + f->payload;
        if (!seen.contains(key)) {
            seen.insert(key);
            requests.append(*f);
        }
    });
    for (int tab = 0; tab < FuncWidget::TabCount; ++tab) {
        window.tabButton(FuncWidget::Tab(tab))->click();
        for (int tick = 0; tick < kTicksPerSecond; ++tick) {
            for (int p = 0; p < FuncWidget::TabCount; ++p) {
                if (auto *panel = qobject_cast<QModulePanel *>(window.page(FuncWidget::Tab(p))))
                    panel->timeOut20ms();
            }
        }
    }
    proto::Transport::instance().setSink({});
    return requests;
}

void buildRound(Round &round)
{
    round.window->registerRoutes(round.router);
    round.window->show();
    sim::DeviceConfig config;
    sim::Device device(config);
    // Logged in: the history of edits notes every report, as it does in the window.
    ChangeRecorder::instance().setProcessor(config.machineId, QString::fromLatin1(config.model),
                                            config.address);
    sim::Session session;
    session.loggedIn = true;
    session.securityAccess = true;
    std::map<int, int> perModule;
    for (const proto::Frame &request : pollRequests(*round.window)) {
        sim::Replies replies;
        device.handle(request, session, replies);
        for (const proto::Frame &r : replies) {
            if (r.frameClass != 3 || r.direction == 0)
                continue; // module blocks only; lock states go to the security page
            round.reports.push_back(r);
            ++perModule[r.frameType];
        }
    }
    std::fprintf(stderr, "round: %zu module reports (module:count", round.reports.size());
    for (const auto &[module, count] : perModule)
        std::fprintf(stderr, " %d:%d", module, count);
    std::fprintf(stderr, ")\n");
}

// The round through the router, as the transport hands each received Frame on.
void fullRound(benchmark::State &state)
{
    const Round &round = *g_round;
    for (const proto::Frame &f : round.reports) // the first round fills the pages
        round.router.route(f);
    for (auto _ : state) {
        for (const proto::Frame &f : round.reports)
            round.router.route(f);
    }
    state.SetItemsProcessed(state.iterations() * qint64(round.reports.size()));
    state.counters["reports"] = double(round.reports.size());
}

} // namespace

BENCHMARK(fullRound);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FuncWidget window;
    Round round;
    round.window = &window;
    buildRound(round);
    g_round = &round;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

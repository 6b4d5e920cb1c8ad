// One full round of reports through the window's own routing: every report the module pages
// poll for, one of each kind, routed to the pages the way a connected window receives them;
// and apart, one second of the settings and security pages' reports.
//   build/bin/bench_round
// The round is collected, not written by hand: with each tab shown in turn, every module
// page runs one second of its ticks; the requests it sends (deduplicated) are answered by the
// simulator's own device, at its factory state. The answers are unchanged between rounds,
// as they are while nobody moves anything: the common case of an idle window.
#include "device.h"
#include "modules/changerecorder.h"
#include "pages/funcwidget.h"
#include "pages/security.h"
#include "pages/setup.h"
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
    // The settings page's (all-mute ten times, as it polls it every 100 ms) and the security
    // page's reports of one second, with both shown in turn.
    std::vector<proto::Frame> systemReports;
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
    // The settings and security pages, each shown for a second.
    window.tabButton(FuncWidget::TabSettings)->click();
    auto *settings = qobject_cast<QSetup *>(window.page(FuncWidget::TabSettings));
    for (int tick = 0; tick < kTicksPerSecond / 5; ++tick)
        settings->timeOut100ms();
    window.tabButton(FuncWidget::TabSecurity)->click();
    auto *security = qobject_cast<QSecurity *>(window.page(FuncWidget::TabSecurity));
    for (int tick = 0; tick < kTicksPerSecond; ++tick)
        security->timeOut20ms();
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
            if (r.direction == 0)
                continue;
            if (r.frameClass == 2) {
                // All-mute is polled every 100 ms, the rest once a second.
                const int times = r.frameType == 2 && r.paramCode == 15 ? 10 : 1;
                for (int i = 0; i < times; ++i)
                    round.systemReports.push_back(r);
                continue;
            }
            if (r.frameClass != 3)
                continue;
            round.reports.push_back(r);
            ++perModule[r.frameType];
        }
    }
    std::fprintf(stderr, "round: %zu module reports (module:count", round.reports.size());
    for (const auto &[module, count] : perModule)
        std::fprintf(stderr, " %d:%d", module, count);
    std::fprintf(stderr, ")\n");
    std::fprintf(stderr, "settings and security: %zu reports\n", round.systemReports.size());
}

// Reports through the router, as the transport hands each received Frame on; the first pass
// fills the pages, the measured ones repeat what they hold.
void routeAll(benchmark::State &state, const std::vector<proto::Frame> &reports)
{
    for (const proto::Frame &f : reports)
        g_round->router.route(f);
    for (auto _ : state) {
        for (const proto::Frame &f : reports)
            g_round->router.route(f);
    }
    state.SetItemsProcessed(state.iterations() * qint64(reports.size()));
    state.counters["reports"] = double(reports.size());
}

void fullRound(benchmark::State &state)
{
    routeAll(state, g_round->reports);
}

// One second of the settings and security pages' reports, unchanged as while nobody edits.
void settingsAndLocks(benchmark::State &state)
{
    routeAll(state, g_round->systemReports);
}

} // namespace

BENCHMARK(fullRound);
BENCHMARK(settingsAndLocks);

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

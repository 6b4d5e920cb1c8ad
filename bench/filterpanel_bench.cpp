// Cost of a filter panel's reports: a shown panel receives 18 of them every 40 ms (high-pass,
// low-pass and 16 bands of the polled channel). Mostly they equal what is held; a band of the
// shown channel that changes also moves the graph. Run: build/bin/bench_filterpanel
#include "modules/filterpanel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Band 5 of I1: on, PEQ, 1000.5 Hz, -3.5 dB, Q index 20 (and the same at 2000.5 Hz).
constexpr std::array<uchar, 13> kBand{0, 4, 1, 0, 0x00, 0x20, 0x7A, 0x44, 0, 0, 0x60, 0xC0, 20};
constexpr std::array<uchar, 13> kBandMoved{0,    4, 1, 0,    0x00, 0x10, 0xFA,
                                           0x44, 0, 0, 0x60, 0xC0, 20};
// The high-pass of I1: on, Butterworth, -24 dB/oct, 80.5 Hz.
constexpr std::array<uchar, 8> kHighPass{0, 1, 1, 3, 0x00, 0x00, 0xA1, 0x42};

// The usual answer to a poll: equal to what is held, checked and dropped.
void bandReportUnchanged(benchmark::State &state)
{
    QInFilter panel;
    panel.receive(QFilterPanel::CodeBand, 0x80, 13, kBand.data());
    for (auto _ : state)
        panel.receive(QFilterPanel::CodeBand, 0x80, 13, kBand.data());
}

void highPassReportUnchanged(benchmark::State &state)
{
    QInFilter panel;
    panel.receive(QFilterPanel::CodeHighPass, 0x80, 8, kHighPass.data());
    for (auto _ : state)
        panel.receive(QFilterPanel::CodeHighPass, 0x80, 8, kHighPass.data());
}

// Another client moves a band of the shown channel: stored and drawn again each time.
void bandReportMoved(benchmark::State &state)
{
    QInFilter panel;
    bool flip = false;
    for (auto _ : state) {
        panel.receive(QFilterPanel::CodeBand, 0x80, 13, (flip ? kBand : kBandMoved).data());
        flip = !flip;
    }
}

} // namespace

BENCHMARK(bandReportUnchanged);
BENCHMARK(highPassReportUnchanged);
BENCHMARK(bandReportMoved);

// Cost of recording one set in the history of edits (and queueing its change log row), and
// of taking one report into it. Run: build/bin/bench_undo
#include "modules/changerecorder.h"
#include "protocol/transport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A processor selected, Frames going somewhere, and a log that only queues (as ChangeLog
// does until its batch is written).
struct Recording {
    std::vector<ChangeRow> rows;
    Recording()
    {
        proto::Transport::instance().setSink([](const QByteArray &) {});
        ChangeRecorder &r = ChangeRecorder::instance();
        r.clear();
        r.setProcessor(0x1234, QStringLiteral("DAP408"), 0x7f000002);
        r.setRowSink([this](ChangeRow &&row) {
            rows.push_back(std::move(row));
            if (rows.size() >= 4096)
                rows.clear();
        });
    }
    ~Recording()
    {
        ChangeRecorder::instance().setRowSink({});
        ChangeRecorder::instance().clearProcessor();
        proto::Transport::instance().setSink({});
    }
};

QByteArray gainPayload(quint8 channel, float gain)
{
    QByteArray p(5, 0);
    p[0] = char(channel);
    std::memcpy(p.data() + 1, &gain, 4);
    return p;
}

// Every set a gesture of its own (a click each): a new entry each time.
void recordClick(benchmark::State &state)
{
    Recording rec;
    ChangeRecorder &r = ChangeRecorder::instance();
    const QByteArray a = gainPayload(1, -6.0f);
    const QByteArray b = gainPayload(1, 3.0f);
    bool flip = false;
    for (auto _ : state) {
        r.closeTurn();
        r.recordSet(1, 3, flip ? a : b, ChangeRecorder::Origin::Discrete);
        flip = !flip;
    }
}

// Sets of one drag: they join the same entry.
void recordDrag(benchmark::State &state)
{
    Recording rec;
    ChangeRecorder &r = ChangeRecorder::instance();
    const quint64 gesture = r.newGesture();
    const QByteArray a = gainPayload(1, -6.0f);
    const QByteArray b = gainPayload(1, 3.0f);
    bool flip = false;
    for (auto _ : state) {
        r.recordSet(1, 3, flip ? a : b, ChangeRecorder::Origin::Deferred, gesture);
        flip = !flip;
    }
}

// A filter band (13 bytes) as a click.
void recordBand(benchmark::State &state)
{
    Recording rec;
    ChangeRecorder &r = ChangeRecorder::instance();
    QByteArray a = QByteArray::fromHex("0003010000007a44000080bf02");
    QByteArray b = QByteArray::fromHex("0003010000007a4400000040ff");
    b[12] = 3;
    bool flip = false;
    for (auto _ : state) {
        r.closeTurn();
        r.recordSet(4, 3, flip ? a : b, ChangeRecorder::Origin::Discrete);
        flip = !flip;
    }
}

// A mixer row ("All Mix" of one output: four crosspoints in one set) as a click.
void recordRow(benchmark::State &state)
{
    Recording rec;
    ChangeRecorder &r = ChangeRecorder::instance();
    const QByteArray a = QByteArray::fromHex("020001020301");
    const QByteArray b = QByteArray::fromHex("020001020300");
    bool flip = false;
    for (auto _ : state) {
        r.closeTurn();
        r.recordSet(7, 1, flip ? a : b, ChangeRecorder::Origin::Discrete);
        flip = !flip;
    }
}

// One report noted: a gain (argument 0), a limiter block (1), a mixer row of four
// crosspoints (2).
void noteReport(benchmark::State &state)
{
    Recording rec;
    ChangeRecorder &r = ChangeRecorder::instance();
    struct Case {
        quint8 module, code;
        QByteArray payload;
    };
    const Case cases[] = {
        {1, 3, gainPayload(2, -6.0f)},
        {5, 1, QByteArray::fromHex("010100004040cdcc2c400000a0410000fa43")},
        {7, 2, QByteArray::fromHex("0300f6000c")},
    };
    const Case &c = cases[state.range(0)];
    const auto *p = reinterpret_cast<const uchar *>(c.payload.constData());
    const auto n = quint16(c.payload.size());
    for (auto _ : state)
        r.noteReport(c.module, c.code, p, n);
}

} // namespace

BENCHMARK(recordClick);
BENCHMARK(recordDrag);
BENCHMARK(recordBand);
BENCHMARK(recordRow);
BENCHMARK(noteReport)->Arg(0)->Arg(1)->Arg(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

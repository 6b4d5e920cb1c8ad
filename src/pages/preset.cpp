/*
 * Runs the preset page: a table with one row per processor slot, each with a name field and Save,
 * Recall, Import, Export and Delete buttons, and three whole-bank buttons below it. While the page
 * is visible, every tenth clock tick requests the slot list. receive turns the slot-list report
 * into row updates, turns recall progress into the progress dialog, and hands every other preset
 * frame to the shared Transfer. Export opens a QSaveFile before the transfer starts and keeps it
 * in m_exportFile; transferEnded writes and commits it, or discards it on failure. Import reads
 * and size-checks the file, asks for confirmation, then starts a transfer job.
 */
#include "preset.h"

#include "model/model.h"
#include "modules/changerecorder.h"
#include "modules/moduleclock.h"
#include "pages/progress.h"
#include "protocol/payload.h"
#include "protocol/savefile.h"
#include "protocol/transferjobs.h"
#include "protocol/transport.h"
#include "widgets/language.h"
#include "widgets/prompts.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QStyleOption>
#include <QTableWidget>

namespace {

// The slot list as the description has it: the current slot, then per slot in use and name.
struct SlotList {
    // Pointers into the model's description of the preset block. They are resolved once by
    // slotListFields and stay fixed for the program's run.
    const model::Block *block = nullptr;
    const model::Message *list = nullptr;
    const model::Field *current = nullptr;
    const model::Field *used = nullptr;
    const model::Field *name = nullptr;
};
const SlotList &slotListFields()
{
    static const SlotList fields = [] {
        SlotList f;
        f.block = model::findBlock("presets");
        // findField also reports, through &f.list, the message that holds current, and that
        // message is the one checked against slot-list reports.
        f.current = f.block->findField("current", &f.list);
        f.used = f.block->findField("used");
        f.name = f.block->findField("name");
        return f;
    }();
    return fields;
}

constexpr int kColumnWidths[6] = {205, 70, 70, 70, 70, 70};
// Marked for translation here and translated in retranslate. The order must match the RowButton
// indices, because button b gets text b.
const char *const kRowTexts[5] = {
    QT_TRANSLATE_NOOP("QPreset", "Save"), QT_TRANSLATE_NOOP("QPreset", "Recall"),
    QT_TRANSLATE_NOOP("QPreset", "Import"), QT_TRANSLATE_NOOP("QPreset", "Export"),
    QT_TRANSLATE_NOOP("QPreset", "Delete")};
const QString kFilter96 = QStringLiteral("SHARC21489_96K (*.pst1)");
const QString kFilter48 = QStringLiteral("SHARC21488_48K (*.pst1)");

// Every preset frame goes to the preset module in the module class. The direction defaults to set,
// and only the poll passes request.
void send(quint8 code, const QByteArray &payload, quint8 direction = proto::DirSet)
{
    proto::sendFrame(proto::ClassModule, proto::kPresetModule, code, direction, payload.constData(),
                     quint16(payload.size()));
}

QString withSuffix(const QString &path, const QString &suffix)
{
    // The suffix test ignores case: "bank.PST1" stays as it is, while "bank" becomes "bank.pst1".
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

} // namespace

QPreset::QPreset(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("presetWidget"));
    buildUi();
    retranslate();
    ModuleClock::instance().add(
        this, [this] { timeOut20ms(); },
        [this] {
            // The slot list is polled only while shown, and goes nowhere without a processor.
            if (!proto::Transport::instance().isLinked())
                return ModuleClock::kIdle;
            // Same formula as the calibration dialog: with m_tick at 13 the answer is 6, so the
            // seventh tick takes m_tick to 20 and polls.
            return isVisible() ? 9 - int(m_tick % 10) : ModuleClock::kMaxQuietTicks;
        });
}

QPreset::~QPreset() = default;

void QPreset::buildUi()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("presetBgWidget"));
    area->setFixedWidth(650);
    auto *placeHolder = new QWidget(this);
    placeHolder->setObjectName(QStringLiteral("presetPlaceHolder"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addWidget(area);
    layout->addWidget(placeHolder);

    // The table is placed by fixed geometry inside a fixed-width area, and its sections cannot be
    // resized.
    m_table = new QTableWidget(kSlots, 6, area);
    m_table->setGeometry(25, 10, 600, 340);
    for (int c = 0; c < 6; ++c) {
        m_table->setColumnWidth(c, kColumnWidths[c]);
        m_table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
        m_table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // Names travel as at most 16 Latin-1 bytes: only characters Latin-1 holds.
    const QRegularExpression latin1(QStringLiteral("[\\x{20}-\\x{7E}\\x{A0}-\\x{FF}]{0,16}"));
    // Each row gets a name field limited to kNameBytes characters and five buttons. Each slot
    // index is captured by value in the lambdas.
    for (int s = 0; s < kSlots; ++s) {
        Row &row = m_rows[size_t(s)];
        row.name = new QLineEdit;
        row.name->setMaxLength(kNameBytes);
        row.name->setValidator(new QRegularExpressionValidator(latin1, row.name));
        row.name->setStyleSheet(QStringLiteral("QLineEdit{border-width:0;border-style:outset}"));
        m_table->setCellWidget(s, 0, row.name);
        connect(row.name, &QLineEdit::editingFinished, this, [this, s] { nameEditingFinished(s); });
        for (int b = 0; b < 5; ++b) {
            auto *button = new QPushButton;
            row.buttons[size_t(b)] = button;
            m_table->setCellWidget(s, b + 1, button);
        }
        connect(row.buttons[SaveButton], &QPushButton::clicked, this,
                [this, s] { saveClicked(s); });
        connect(row.buttons[RecallButton], &QPushButton::clicked, this,
                [this, s] { recallClicked(s); });
        connect(row.buttons[ImportButton], &QPushButton::clicked, this,
                [this, s] { importOneClicked(s); });
        connect(row.buttons[ExportButton], &QPushButton::clicked, this,
                [this, s] { exportOneClicked(s); });
        connect(row.buttons[EraseButton], &QPushButton::clicked, this,
                [this, s] { eraseClicked(s); });
        // Recall, Export and Delete start disabled. slotList enables them once a report marks the
        // slot as in use.
        for (RowButton b : {RecallButton, ExportButton, EraseButton})
            row.buttons[b]->setEnabled(false);
    }

    auto bottom = [area](int x) {
        auto *button = new QPushButton(area);
        button->setObjectName(QStringLiteral("normalButton"));
        // The three bottom buttons sit at y 360, just below the table, which ends at 350.
        button->setGeometry(x, 360, 100, 30);
        return button;
    };
    m_importAll = bottom(150);
    m_exportAll = bottom(280);
    m_offlineSave = bottom(410);
    connect(m_importAll, &QPushButton::clicked, this, &QPreset::importAllClicked);
    connect(m_exportAll, &QPushButton::clicked, this, &QPreset::exportAllClicked);
    connect(m_offlineSave, &QPushButton::clicked, this, &QPreset::savepcClicked);
}

void QPreset::retranslate()
{
    m_importAll->setText(tr("Import All"));
    m_exportAll->setText(tr("Export All"));
    m_offlineSave->setText(tr("Offline Save"));
    m_table->horizontalHeaderItem(0)->setText(tr("Name"));
    for (Row &row : m_rows) {
        for (int b = 0; b < 5; ++b)
            row.buttons[size_t(b)]->setText(tr(kRowTexts[b]));
    }
    // The page font follows the current language's font at 9 points.
    setFont(QFont(currentLanguageFont(), 9));
}

QPushButton *QPreset::rowButton(int slot, RowButton which) const
{
    // No range check is done here; every caller passes a slot that is in range or m_current when
    // it is not -1.
    return m_rows[size_t(slot)].buttons[which];
}

void QPreset::timeOut20ms()
{
    if (++m_tick % 10 == 0 && isVisible())
        send(proto::PresetSlotList, {}, proto::DirRequest);
}

void QPreset::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // Only reports are handled; echoes or requests with this module's codes are ignored.
    if (direction != proto::DirReport)
        return;
    switch (code) {
    case proto::PresetSlotList:
        // Taken whole (exact length) or not at all.
        if (const auto report = model::Report::check(*slotListFields().list, payload, length))
            slotList(*report);
        return;
    case proto::PresetRecall:
        // The processor's own progress while it loads a preset; a transfer keeps the dialog.
        if (length < 1 || proto::Transfer::instance().busy())
            return;
        // 0 opens the dialog with a range of 100, 100 or more closes it, and anything in between
        // is shown as the step reached.
        if (payload[0] == 0)
            progressStart(100, QString());
        else if (payload[0] >= 100)
            progressEnd();
        else
            progressStep(payload[0]);
        return;
    default: {
        // Every other preset code is rebuilt into a frame and passed to the running transfer.
        proto::Frame frame;
        frame.frameClass = proto::ClassModule;
        frame.frameType = proto::kPresetModule;
        frame.paramCode = code;
        frame.direction = direction;
        frame.payload = QByteArray(reinterpret_cast<const char *>(payload), length);
        proto::Transfer::instance().receive(frame);
        return;
    }
    }
}

void QPreset::slotList(const model::Report &report)
{
    const SlotList &f = slotListFields();
    // A current value of kSlots or more is ignored and the old highlight stays. A negative value
    // clears the highlight, and 2 highlights the third row's Recall button.
    const int current = int(report.number(*f.current));
    if (current < kSlots)
        setCurrent(current < 0 ? -1 : current);
    for (int s = 0; s < kSlots; ++s) {
        Row &row = m_rows[size_t(s)];
        const bool inUse = report.number(*f.used, s) != 0;
        const QByteArray name = report.text(*f.name, s).toByteArray();
        // Widgets are touched only when a slot's state or name differs from the cached copy, so a
        // repeated identical report changes nothing on screen.
        if (inUse != m_inUse[size_t(s)]) {
            m_inUse[size_t(s)] = inUse;
            for (RowButton b : {RecallButton, ExportButton, EraseButton})
                row.buttons[b]->setEnabled(inUse);
        }
        if (name != m_names[size_t(s)]) {
            m_names[size_t(s)] = name;
            // A name being typed stays as the user has it.
            if (!row.name->hasFocus())
                row.name->setText(QString::fromLatin1(name));
        }
    }
}

void QPreset::setCurrent(int slot)
{
    // The previous slot's Recall button loses its green background before the new one gets it.
    if (slot == m_current)
        return;
    if (m_current >= 0)
        rowButton(m_current, RecallButton)->setStyleSheet(QString());
    m_current = slot;
    if (slot >= 0)
        rowButton(slot, RecallButton)->setStyleSheet(QStringLiteral("background:rgb(0, 255, 0);"));
}

void QPreset::nameEditingFinished(int slot)
{
    QLineEdit *edit = m_rows[size_t(slot)].name;
    // The name is converted to Latin-1 and cut to kNameBytes bytes, the form in which it is stored
    // and compared.
    const QByteArray name = edit->text().toLatin1().left(kNameBytes);
    // Return and the focus loss that follows finish the same edit: send it once.
    if (name != m_names[size_t(slot)]) {
        // The cache is updated before sending, so the second finish of the same edit finds no
        // difference and sends nothing.
        m_names[size_t(slot)] = name;
        const SlotList &f = slotListFields();
        // The set payload addresses the name field of this slot's row in the slot-list message.
        send(f.name->setCode, model::setTextPayload({f.block, f.list, f.name, slot, 0}, name));
    }
    // The blocker keeps clearFocus from emitting editingFinished once more.
    const QSignalBlocker blocker(edit);
    edit->clearFocus();
}

bool QPreset::confirmSlot(const char *format, int slot)
{
    // The name is HTML-escaped because the confirmation text is rich text with a font tag.
    const QString name = QString::fromLatin1(m_names[size_t(slot)]).toHtmlEscaped();
    return prompts::confirm(nullptr, QStringLiteral("warning"),
                            QString::fromLatin1(format).arg(name));
}

void QPreset::saveClicked(int slot)
{
    if (confirmSlot("Save <font color='red'>%1</font> preset?", slot))
        send(proto::PresetSave, QByteArray(1, char(slot)));
}

void QPreset::recallClicked(int slot)
{
    if (confirmSlot("Recall <font color='red'>%1</font> preset?", slot)) {
        send(proto::PresetRecall, QByteArray(1, char(slot)));
        ChangeRecorder::instance().notUndoable(tr("recalling preset %1").arg(slot + 1));
    }
}

void QPreset::eraseClicked(int slot)
{
    if (confirmSlot("Erase <font color='red'>%1</font> preset?", slot))
        send(proto::PresetErase, QByteArray(1, char(slot)));
}

bool QPreset::canStart() const
{
    // Starting needs a link that can send and no transfer already running.
    return proto::Transport::instance().canSend() && !proto::Transfer::instance().busy();
}

bool QPreset::openExport(const QString &caption, const QString &filter, const QString &suffix)
{
    prompts::FileRequest request{true, caption, filter, filter};
    const QString chosen = prompts::chooseFile(this, request);
    if (chosen.isEmpty())
        return false;
    // The file is opened for writing before the transfer starts, so an unwritable path is reported
    // before anything is requested. QSaveFile leaves the existing file untouched until commit.
    auto file = std::make_unique<QSaveFile>(withSuffix(chosen, suffix));
    if (!file->open(QIODevice::WriteOnly)) {
        prompts::notify(this, QMessageBox::Critical, tr("ERROR"),
                        tr("%1 cannot be written: %2").arg(file->fileName(), file->errorString()));
        return false;
    }
    m_exportFile = std::move(file);
    return true;
}

QByteArray QPreset::readImport(const QString &caption, const QString &filter, quint32 maxSize,
                               QString *path)
{
    prompts::FileRequest request{false, caption, filter, filter};
    *path = prompts::chooseFile(this, request);
    if (path->isEmpty())
        return {};
    QFile file(*path);
    QByteArray bytes;
    // A file larger than maxSize is opened but not read. With no error, it ends with empty bytes
    // and the format-error message, the same as an empty file.
    if (file.open(QIODevice::ReadOnly) && file.size() <= qint64(maxSize))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        prompts::notify(this, QMessageBox::Critical, tr("ERROR"),
                        tr("%1 cannot be read: %2").arg(*path, file.errorString()));
        return {};
    }
    if (bytes.isEmpty()) {
        prompts::notify(this, QMessageBox::Critical, tr("ERROR"), tr("preset file format error!"));
    }
    return bytes;
}

void QPreset::runTransfer(std::unique_ptr<proto::TransferJob> job, const QString &label,
                          bool writes)
{
    // The page may be gone when a transfer ends (at exit): then nothing is left to tell.
    QPointer<QPreset> self(this);
    proto::Transfer::instance().start(
        std::move(job), label,
        [self, writes](proto::TransferError error, const QByteArray &received) {
            if (self)
                self->transferEnded(error, received, writes);
        });
}

void QPreset::transferEnded(proto::TransferError error, const QByteArray &received, bool writes)
{
    // Taking m_exportFile here releases it when this function returns, whatever the outcome, and
    // leaves the member empty for the next export.
    std::unique_ptr<QSaveFile> file = std::move(m_exportFile);
    QString problem;
    switch (error) {
    case proto::TransferError::None:
        // A successful export still fails if the write is short or the commit does not succeed.
        if (writes && file &&
            (file->write(received) != received.size() || !proto::commitWhole(*file)))
            problem = tr("%1 cannot be written: %2").arg(file->fileName(), file->errorString());
        break;
    case proto::TransferError::Cancelled:
        break;
    case proto::TransferError::SizeMismatch:
        problem = tr("preset file format error!");
        break;
    case proto::TransferError::TimedOut:
        problem = tr("The processor stopped answering; the transfer did not complete.");
        break;
    case proto::TransferError::BadSize:
        problem = tr("The processor reported no preset, or an impossible size.");
        break;
    case proto::TransferError::LinkLost:
        problem = tr("The connection to the processor was lost (%1); the transfer did not "
                     "complete.")
                      .arg(proto::Transfer::instance().lastEnd().reason);
        break;
    default:
        problem = tr("The processor's answer does not fit the transfer; it was stopped.");
        break;
    }
    if (file && error != proto::TransferError::None)
        file->cancelWriting(); // the old file stays as it was
    if (!problem.isEmpty())
        prompts::notify(this, QMessageBox::Critical, tr("ERROR"), problem);
}

void QPreset::exportOneClicked(int slot)
{
    if (!canStart() || !openExport(QStringLiteral("pst Files"),
                                   QStringLiteral("pst Files (*.pst1)"), QStringLiteral(".pst1")))
        return;
    // A single slot is exported to .pst1 and the whole bank to .pst; the received bytes are
    // written only in transferEnded.
    runTransfer(std::make_unique<proto::PresetExport>(quint8(slot)), tr("Export to PC..."), true);
}

void QPreset::exportAllClicked()
{
    if (!canStart() ||
        !openExport(tr("pst Files"), tr("pst Files (*.pst)"), QStringLiteral(".pst")))
        return;
    runTransfer(std::make_unique<proto::PresetBankExport>(), tr("Export to PC..."), true);
}

void QPreset::importOneClicked(int slot)
{
    if (!canStart())
        return;
    QString path;
    const QByteArray file =
        readImport(QStringLiteral("pst Files"), QStringLiteral("pst Files (*.pst1)"),
                   proto::kMaxPresetSize, &path);
    if (file.isEmpty())
        return;
    const QString name = QString::fromLatin1(m_names[size_t(slot)]).toHtmlEscaped();
    // The question shows the file name, the slot number counted from 1 and the slot's current
    // name, all escaped for rich text.
    const QString question = tr("Import %1 into preset %2 <font color='red'>%3</font>? "
                                "The preset stored there is replaced.")
                                 .arg(QFileInfo(path).fileName().toHtmlEscaped())
                                 .arg(slot + 1)
                                 .arg(name);
    // canStart is checked again because the state can change while the modal confirmation is open.
    if (!prompts::confirm(nullptr, tr("warning"), question) || !canStart())
        return;
    runTransfer(std::make_unique<proto::PresetImport>(quint8(slot), file), tr("Import from PC..."),
                false);
}

void QPreset::importAllClicked()
{
    if (!canStart())
        return;
    QString path;
    const QByteArray file =
        readImport(tr("pst Files"), tr("pst Files (*.pst)"), proto::kMaxPresetBankSize, &path);
    if (file.isEmpty())
        return;
    const QString question = tr("Import %1 into all presets? Every preset stored on the "
                                "processor is replaced, and the import cannot be stopped.")
                                 .arg(QFileInfo(path).fileName().toHtmlEscaped());
    if (!prompts::confirm(nullptr, tr("warning"), question) || !canStart())
        return;
    runTransfer(std::make_unique<proto::PresetBankImport>(file), tr("Import from PC..."), false);
}

void QPreset::savepcClicked()
{
    // The connected processor's layout comes first: 48 kHz for the second generation.
    const QString preferred = m_generation == 2 ? kFilter48 : kFilter96;
    prompts::FileRequest request{true, tr("pst Files"),
                                 kFilter96 + QStringLiteral(";;") + kFilter48, preferred};
    const QString chosen = prompts::chooseFile(this, request);
    if (chosen.isEmpty())
        return;
    // Choosing the 48 kHz filter gives variant 0, and any other choice gives 1.
    const uchar variant = request.selectedFilter == kFilter48 ? 0 : 1;
    // The page writes nothing itself: the variant and the path with its suffix go out through
    // sigSave.
    emit sigSave(variant, withSuffix(chosen, QStringLiteral(".pst1")));
}

void QPreset::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void QPreset::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Drawing PE_Widget lets style-sheet backgrounds and borders apply to this plain QWidget
    // subclass.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

/*
 * Keeps the editing panel's state without a window and tells the main window what changed through
 * one signal per group of fields; each setter stores its value and emits the matching signal.
 * Getters build what is shown (captions, button states and colours, labels, lamp colours) from
 * that state. The run state lives in the shared Session, which the panel reads and writes
 * directly. The saved mark is read from the Program, and the highlight is sent to the ProgramView.
 * ResetPanel requests the stop first and then restores every part of the idle panel.
 */
#include "panel/PanelModel.h"
#include "interpreter/Session.h"
#include "model/ClassNames.h"
#include "model/ProgramView.h"
#include "model/StringTable.h"
#include "panel/Program.h"
#include <algorithm>

namespace {
// Replaces the page's string on the run button while a stop is offered.
const QString CaptionStop = QStringLiteral("停止");
} // namespace

PanelModel::PanelModel(Session& session, ProgramView& view, const Program& program, QObject* parent)
    : QObject(parent), session_(session), view_(view), program_(program) {
    // The " *" in fileNameShown depends on the program's saved mark, so a change of the mark has
    // to repaint the labels.
    connect(&program, &Program::markChanged, this, &PanelModel::labelsChanged);
}

void PanelModel::ResetPanel(bool reloadCaptions) {
    // The flag is set before the optional callback runs, so the callback already sees the stop
    // requested.
    session_.StopRequested = true;
    if (session_.onStopRequested)
        session_.onStopRequested();
    showRunMenu(true);
    view_.setHighlight(Colour::HighlightIdle);
    if (reloadCaptions)
        SetFunctionCaptions(FirstPage);
    showInputLamp(false);
    // With the run button idle again, buttonState stops reporting Stop even if stopOffered_ is
    // still set.
    states_.fill(ButtonState::Idle);
    emit buttonsChanged();
    // Only the lamps go dark; the output port keeps its word.
    lamps_.fill(false);
    emit lampsChanged();
    // Both choice windows are closed and lose their selection; neither is to take the focus.
    for (int w = 0; w < 2; ++w) {
        choices_[size_t(w)] = Choice{};
        emit choiceChanged(w, false);
    }
}

void PanelModel::SetFunctionCaptions(int base) {
    page_ = base;
    // The button keeps offering the stop for the whole run.
    stopOffered_ = base == FirstPage && session_.RunActive;
    emit captionsChanged();
}

QString PanelModel::caption(int i) const {
    // Otherwise the string id is the page base plus the button, e.g. 101 + 6 = 107 on the first
    // page.
    if (i == RunButton && offersStop())
        return CaptionStop;
    return LoadResString(page_ + i);
}

PanelModel::ButtonState PanelModel::buttonState(int i) const {
    // Stop is reported only while the run button is not idle, so an offer alone does not turn an
    // idle button into Stop.
    if (i == RunButton && offersStop() && states_[size_t(i)] != ButtonState::Idle)
        return ButtonState::Stop;
    return states_.at(size_t(i));
}

int PanelModel::buttonColour(int i) const {
    // Any non-idle state, Stop included, gets the busy colour; idle buttons 0 to 4 are cyan and 5
    // to 9 yellow.
    if (states_.at(size_t(i)) != ButtonState::Idle)
        return Colour::ButtonBusy;
    return i < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow;
}

void PanelModel::setBusy(int i) {
    states_.at(size_t(i)) = ButtonState::Busy;
    emit buttonsChanged();
}

void PanelModel::setIdle(int i) {
    states_.at(size_t(i)) = ButtonState::Idle;
    emit buttonsChanged();
}

void PanelModel::offerStop() {
    stopOffered_ = true;
    emit captionsChanged();
}

void PanelModel::openChoice(int window, const QString& title, const QStringList& entries,
                            bool takeFocus) {
    Choice& c = choices_.at(size_t(window));
    c.open = true;
    c.title = title;
    c.entries = entries;
    // An empty list or a window that does not take the focus starts with no selection (-1).
    c.selected = takeFocus && !entries.isEmpty() ? 0 : -1;
    emit choiceChanged(window, takeFocus);
}

void PanelModel::focusChoice(int window) {
    Choice& c = choices_.at(size_t(window));
    // Does not check whether the window is open; it only resets the selection and asks for the
    // focus.
    c.selected = c.entries.isEmpty() ? -1 : 0;
    emit choiceChanged(window, true);
}

QString PanelModel::selectedEntry(int window) const {
    const Choice& c = choices_.at(size_t(window));
    // An index of -1 or one out of range gives an empty string.
    return c.entries.value(c.selected);
}

void PanelModel::setSelectedRow(int window, int row) {
    Choice& c = choices_.at(size_t(window));
    // A row outside the entries becomes -1; no signal is emitted, since the window itself reported
    // the row.
    c.selected = row >= 0 && row < c.entries.size() ? row : -1;
}

QString PanelModel::heading() const {
    return myCommandMode_ ? QStringLiteral("マイ命令") : QStringLiteral("プログラム");
}

void PanelModel::showReason(const QString& text) {
    reason_ = text;
    reasonAboutNetwork_ = false;
    emit reasonChanged();
}

void PanelModel::showNetworkReason(const QString& text) {
    // The flag is set after showReason, because showReason clears it.
    showReason(text);
    reasonAboutNetwork_ = true;
}

void PanelModel::clearNetworkReason() {
    if (reasonAboutNetwork_)
        clearReason();
}

void PanelModel::clearReason() {
    // The flag is cleared even when the strip is already empty; a signal goes out only when there
    // was text to remove.
    reasonAboutNetwork_ = false;
    if (reason_.isEmpty())
        return;
    reason_.clear();
    emit reasonChanged();
}

QString PanelModel::fileNameShown() const {
    // A program without a name shows no lone mark; the quit and the load still ask.
    if (programChanged() && !fileNameLabel_.isEmpty())
        return fileNameLabel_ + QStringLiteral(" *");
    return fileNameLabel_;
}

bool PanelModel::programChanged() const {
    return program_.isChanged();
}

void PanelModel::setFreeTimeLines(bool on) {
    freeTimeLines_ = on;
    emit optionsChanged();
}

bool PanelModel::runActive() const {
    return session_.RunActive;
}

void PanelModel::setRunActive(bool on) {
    // Writes the shared session without a signal; the caption follows only when
    // SetFunctionCaptions or offerStop runs.
    session_.RunActive = on;
}

int PanelModel::lampColour(int i) const {
    return lamps_.at(size_t(i)) ? Colour::LampOn : Colour::LampOff;
}

int PanelModel::inputLampColour() const {
    return inputLamp_ ? Colour::LampOn : Colour::LampOff;
}

void PanelModel::paintOutputLamp(int i, bool on) {
    // Indexes outside the eight lamps are ignored.
    if (i < 0 || i > 7)
        return;
    lamps_[size_t(i)] = on;
    emit lampsChanged();
}

void PanelModel::paintInputLamp(bool on) {
    inputLamp_ = on;
    emit lampsChanged();
}

void PanelModel::paintInputWire(bool on) {
    inputWire_ = on;
    emit lampsChanged();
}

void PanelModel::showInputLamp(bool shown) {
    inputShown_ = shown;
    emit lampsChanged();
}

void PanelModel::showRunMenu(bool runMenuShown) {
    runMenuShown_ = runMenuShown;
    emit runMenuChanged();
}

void PanelModel::setMyCommandMode(bool on) {
    myCommandMode_ = on;
    emit labelsChanged();
}

void PanelModel::setFileNameLabel(const QString& text) {
    fileNameLabel_ = text;
    emit labelsChanged();
}

void PanelModel::setListCount(int n) {
    listCount_ = n;
    emit labelsChanged();
}

bool PanelModel::setNetworkState(NetworkState state, int chosenClass,
                                 const QList<int>& servedClasses) {
    const bool wrongClass = state == NetworkState::WrongClass;
    // Repeating the same state changes nothing, and for WrongClass only when the classes are the
    // same too: WrongClass(4, {3}) twice returns false the second time, then WrongClass(4, {3, 5})
    // returns true.
    if (state == networkState_ &&
        (!wrongClass || (chosenClass == chosenClass_ && servedClasses == servedClasses_)))
        return false;
    networkState_ = state;
    // Other states drop the class data, so a later WrongClass is always compared against 0 and an
    // empty list.
    chosenClass_ = wrongClass ? chosenClass : 0;
    servedClasses_ = wrongClass ? servedClasses : QList<int>();
    // What the strip said about the network is stale now; the label tells the new state.
    clearNetworkReason();
    emit networkChanged();
    return true;
}

void PanelModel::setUndelivered(int count) {
    if (count == undelivered_)
        return;
    undelivered_ = count;
    emit networkChanged();
}

void PanelModel::setReceivedWaiting(int count) {
    if (count == receivedWaiting_)
        return;
    receivedWaiting_ = count;
    emit networkChanged();
}

QString PanelModel::receivedNotice() const {
    return receivedWaiting_ > 0 ? QStringLiteral("届いたプログラム (%1)").arg(receivedWaiting_)
                                : QString();
}

QString PanelModel::servedNames(const QString& separator) const {
    // Class numbers index the names list; a number outside it gives an empty name.
    const QStringList names = ClassNames();
    QStringList served;
    for (int classNumber : servedClasses_)
        served.append(names.value(classNumber));
    return served.join(separator);
}

QString PanelModel::wrongClassText() const {
    // The served classes are listed twice: joined with "、" for the sentence, and with "」か「" inside
    // the quotes, so classes 3 and 5 read 「３組」か「５組」.
    return QStringLiteral("選んだクラス（%1）とサーバのクラス（%2）が違います。ゼコ君を終了して"
                          "起動し直し、クラスを選ぶときに「%3」を選んでください。")
        .arg(ClassNames().value(chosenClass_), servedNames(),
             servedNames(QStringLiteral("」か「")));
}

QString PanelModel::networkLabel() const {
    // One undelivered hand-in gets the note without a count; from two on the count is shown; zero
    // adds nothing.
    const QString waiting =
        undelivered_ > 1
            ? QStringLiteral("（先生にまだ届いていません・あと %1 件）").arg(undelivered_)
        : undelivered_ ? QStringLiteral("（先生にまだ届いていません）")
                       : QString();
    switch (networkState_) {
    case NetworkState::NotConnected:
        return QStringLiteral("ネット: つながっていません") + waiting;
    case NetworkState::WrongPassword:
        return QStringLiteral("ネット: クラスのパスワードが違います") + waiting;
    case NetworkState::NotThisClass:
        return QStringLiteral("ネット: このクラスのサーバではありません") + waiting;
    case NetworkState::WrongPupilPassword:
        return QStringLiteral("ネット: パスワードが違います") + waiting;
    case NetworkState::WrongClass:
        return QStringLiteral("ネット: クラスが違います（サーバは%1）").arg(servedNames()) +
               waiting;
    case NetworkState::Closed:
        return QStringLiteral("ネット: 先生が閉じています") + waiting;
    case NetworkState::Open:
        return QStringLiteral("ネット: 送信できます") + waiting;
    case NetworkState::Hidden:
        break;
    }
    // Hidden falls through to the empty label.
    return QString();
}

namespace {
// The position of a code in ToolCodes (11 gives 0, 18 gives 2), or -1 for any other code.
int ToolIndex(int code) {
    const auto& codes = PanelModel::ToolCodes;
    const auto it = std::find(codes.begin(), codes.end(), code);
    return it == codes.end() ? -1 : int(it - codes.begin());
}
} // namespace

bool PanelModel::toolAvailable(int code) const {
    const int i = ToolIndex(code);
    // Codes that belong to no tool are always available.
    return i < 0 || toolsAvailable_.at(size_t(i));
}

void PanelModel::setToolAvailable(int code, bool available) {
    const int i = ToolIndex(code);
    // An unknown code or an unchanged value emits nothing.
    if (i < 0 || toolsAvailable_.at(size_t(i)) == available)
        return;
    toolsAvailable_.at(size_t(i)) = available;
    emit toolsChanged();
}

// The second page's buttons carry the codes 10 to 19.
bool PanelModel::buttonEnabled(int i) const {
    // First-page buttons are always enabled; on the second page button 3 maps to code 13 and
    // follows that tool, while button 0 maps to code 10, which is no tool code and stays enabled.
    return page_ == FirstPage || toolAvailable(i + 10);
}

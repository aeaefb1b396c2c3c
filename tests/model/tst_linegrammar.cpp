/*
 * Table-driven checks of the line grammar's free functions. Each `_data` slot fills named rows,
 * and its paired slot fetches them and compares each function's result with the row. The checks
 * cover NumberInText, Classify with IsJumpBearing, TargetField with CountField, the my-command
 * line builder and cutter, and OutputNumber, InputJumpsWhenOn and TimeLineSeconds. They run on
 * well-formed lines and on the odd text only hand-written files bring. QTest pairs each slot with
 * the `_data` slot of the same name, so a new case needs only a new row.
 */
#include "model/LineGrammar.h"

#include <QTest>

#include <cfloat>

// Registers LineKind as a metatype so QTest can hold it in a data column; addColumn<LineKind> and
// QFETCH need this.
Q_DECLARE_METATYPE(LineKind)

class tst_linegrammar : public QObject {
    Q_OBJECT
private slots:
    void numberInText_data();
    void numberInText();
    void classify_data();
    void classify();
    void fields_data();
    void fields();
    void myCommandName();
    void meaning_data();
    void meaning();
};

void tst_linegrammar::numberInText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("number");
    // Keeps each row to one line: its name, the text, and the float NumberInText should give.
    auto row = [](const char* name, const QString& text, float number) {
        QTest::newRow(name) << text << number;
    };
    row("half second", QStringLiteral("時間  0.5  秒"), 0.5f);
    row("output 8 off", QStringLiteral("出力  8  OFF"), 8);
    row("jump 20", QStringLiteral("飛べ  20行へ"), 20);
    row("input off", QStringLiteral("入力 OFF 飛べ  1 行へ"), 1);
    row("free time 12.0", QStringLiteral("時間  12.0  秒"), 12);
    row("free time 2.5", QStringLiteral("時間  2.5  秒"), 2.5f);
    // The expected 31 shows the digits of both fields joined into one number: the count's 3, then
    // the target's 1.
    row("count digits join", QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ"), 31);
    // What only hand-written files bring: read as far as it is a number, 0 when nothing is.
    row("empty", QString(), 0);
    row("no digit", QStringLiteral("時間  自由"), 0);
    row("only a point", QStringLiteral("時間  .  秒"), 0);
    // Reading stops at the second point, so "1.2.3" yields 1.2 and the rest is ignored.
    row("two points", QStringLiteral("時間  1.2.3 秒"), 1.2f);
    row("leading point", QStringLiteral("時間  .5 秒"), 0.5f);
    row("trailing point", QStringLiteral("時間  7. 秒"), 7);
    row("full-width digits are not digits", QStringLiteral("出力  ３  ON"), 0);
    // Sixty nines are beyond float range; the expected FLT_MAX shows the result is held at the
    // largest float rather than becoming infinite.
    row("too many digits", QString(60, QLatin1Char('9')), FLT_MAX);
    // A fraction smaller than any float reads as 0.
    row("tiny fraction", QStringLiteral("0.") + QString(80, QLatin1Char('0')) + QStringLiteral("1"),
        0);
}

void tst_linegrammar::numberInText() {
    QFETCH(QString, text);
    QFETCH(float, number);
    // QCOMPARE compares floats fuzzily, so values such as 1.2f need not match to the last bit.
    QCOMPARE(NumberInText(text), number);
}

void tst_linegrammar::classify_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<bool>("jumpBearing");
    // jumpBearing is derived from the kind: true exactly for Jump, Count and Input. Each row then
    // names only the kind, and IsJumpBearing is held to agree with Classify.
    auto row = [](const char* name, const QString& line, LineKind kind) {
        QTest::newRow(name) << line << kind
                            << (kind == LineKind::Jump || kind == LineKind::Count ||
                                kind == LineKind::Input);
    };
    row("output on", QStringLiteral("出力  3  ON"), LineKind::OutputOn);
    row("output off", QStringLiteral("出力  3  OFF"), LineKind::OutputOff);
    row("time", QStringLiteral("時間  10 秒"), LineKind::Time);
    row("free time", QStringLiteral("時間  2.5  秒"), LineKind::Time);
    row("jump", QStringLiteral("飛べ  12行へ"), LineKind::Jump);
    row("count", QStringLiteral("ｶｳﾝﾀ 10回 飛べ  12行へ"), LineKind::Count);
    row("input on", QStringLiteral("入力 ON 飛べ  5 行へ"), LineKind::Input);
    row("input off", QStringLiteral("入力 OFF 飛べ  1 行へ"), LineKind::Input);
    row("my-command", QStringLiteral("マイ命令  rei1.zkw"), LineKind::MyCommand);
    row("empty", QString(), LineKind::End);
    row("free-time choice", QStringLiteral("時間  自由"), LineKind::End);
    row("unknown", QStringLiteral("abc"), LineKind::End);
    // The tests on the last characters come first: these names make other kinds.
    row("my-command ending in N", QStringLiteral("マイ命令  RUN"), LineKind::OutputOn);
    row("my-command ending in F", QStringLiteral("マイ命令  OFF"), LineKind::OutputOff);
    row("my-command ending in 秒", QStringLiteral("マイ命令  3秒"), LineKind::Time);
    // The 行へ ending outranks the my-command prefix, so this line is Input and therefore also
    // counts as jump-bearing.
    row("my-command ending in 行へ", QStringLiteral("マイ命令  1行へ"), LineKind::Input);
    // Exact and case-sensitive.
    row("lower-case on", QStringLiteral("出力  3  on"), LineKind::End);
    // Full-width katakana is not the half-width count word, so this line falls through to its 行へ
    // ending and reads as Input.
    row("full-width count word", QStringLiteral("カウンタ 3 回 飛べ  1 行へ"), LineKind::Input);
    // The ending alone is enough to make a line Input.
    row("just 行へ", QStringLiteral("行へ"), LineKind::Input);
}

void tst_linegrammar::classify() {
    QFETCH(QString, line);
    QFETCH(LineKind, kind);
    QFETCH(bool, jumpBearing);
    QCOMPARE(Classify(line), kind);
    QCOMPARE(IsJumpBearing(line), jumpBearing);
}

void tst_linegrammar::fields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("target"); // -1: none
    QTest::addColumn<int>("count");  // -1: none
    auto row = [](const char* name, const QString& line, int target, int count) {
        QTest::newRow(name) << line << target << count;
    };
    row("count 3 to 1", QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  1 行へ"), 1, 3);
    row("count 3 to 12", QStringLiteral("ｶｳﾝﾀ 3 回 飛べ  12行へ"), 12, 3);
    row("count 10 to 20", QStringLiteral("ｶｳﾝﾀ 10回 飛べ  20行へ"), 20, 10);
    row("count 99 to 2", QStringLiteral("ｶｳﾝﾀ 99回 飛べ  2 行へ"), 2, 99);
    row("jump 1", QStringLiteral("飛べ  1 行へ"), 1, -1);
    row("space before digit", QStringLiteral("飛べ   3行へ"), 3, -1);
    row("target 0", QStringLiteral("飛べ  0 行へ"), 0, -1);
    // A target must be a whole, non-negative number. Letters, blanks, a point or a minus sign each
    // give no target, read back here as -1.
    row("target not a number", QStringLiteral("飛べ  xy行へ"), -1, -1);
    row("target blank", QStringLiteral("飛べ    行へ"), -1, -1);
    row("target with point", QStringLiteral("飛べ  1.行へ"), -1, -1);
    row("target negative", QStringLiteral("飛べ  -1行へ"), -1, -1);
    // With no room for a field before 行へ there is no target, though the line still classifies as
    // Input.
    row("too short for a target", QStringLiteral("1行へ"), -1, -1);
    // The two fields are read apart: a bad count leaves the target 2 readable.
    row("count not a number", QStringLiteral("ｶｳﾝﾀ ab回 飛べ  2 行へ"), 2, -1);
    row("too short for a count", QStringLiteral("ｶｳﾝﾀ 3"), -1, -1);
    row("empty", QString(), -1, -1);
}

void tst_linegrammar::fields() {
    QFETCH(QString, line);
    QFETCH(int, target);
    QFETCH(int, count);
    QCOMPARE(TargetField(line).value_or(-1), target);
    // CountField is checked only on count lines or lines starting with the count word. "ｶｳﾝﾀ 3"
    // classifies as End but is still checked, and must give no count.
    if (Classify(line) == LineKind::Count || line.startsWith(QStringLiteral("ｶｳﾝﾀ")))
        QCOMPARE(CountField(line).value_or(-1), count);
}

void tst_linegrammar::myCommandName() {
    // The line and its name: built one way, cut the other.
    QCOMPARE(MyCommandLine(QStringLiteral("rei1.zkw")), QStringLiteral("マイ命令  rei1.zkw"));
    QCOMPARE(MyCommandName(QStringLiteral("マイ命令  rei1.zkw")), QStringLiteral("rei1.zkw"));
    // A comma in the name survives building and cutting.
    QCOMPARE(MyCommandName(MyCommandLine(QStringLiteral("a,b.zkw"))), QStringLiteral("a,b.zkw"));
    // An empty name and a line too short for the prefix both give an empty string.
    QCOMPARE(MyCommandName(QStringLiteral("マイ命令  ")), QString());
    QCOMPARE(MyCommandName(QStringLiteral("マイ")), QString());
}

// What a line does, as the interpreter and the board's compiler both read it: the output it
// switches (0: none), the input state it jumps on (-1: no input test), the seconds it waits.
void tst_linegrammar::meaning_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("jumpsWhenOn");
    QTest::addColumn<float>("seconds");
    // Lines are passed as UTF-8 literals and converted here, so each row stays on one line.
    auto row = [](const char* name, const char* line, int output, int on, float seconds) {
        QTest::newRow(name) << QString::fromUtf8(line) << output << on << seconds;
    };
    row("output 1", "出力  1  ON", 1, -1, 1);
    row("output 8", "出力  8  OFF", 8, -1, 8);
    row("output 0", "出力  0  ON", 0, -1, 0);
    // Only outputs 1 to 8 name an output, so 0, 9 and 1.5 give none. TimeLineSeconds still reads
    // the number on any line, which is why seconds follows the digits.
    row("output 9", "出力  9  ON", 0, -1, 9);
    row("output 1.5", "出力  1.5  ON", 0, -1, 1.5f);
    // OutputNumber reads the number on an input line too, giving the target 3 here. The state
    // after the input word decides jumpsWhenOn.
    row("input on", "入力 ON  飛べ  3 行へ", 3, 1, 3);
    row("input off", "入力 OFF 飛べ  1 行へ", 1, 0, 1);
    // Neither ON nor OFF after the input word: there is no input test, shown as -1.
    row("no input test", "入力 XX 飛べ  1 行へ", 1, -1, 1);
    row("half a second", "時間  0.5  秒", 0, -1, 0.5f);
    row("no number", "時間  自由  秒", 0, -1, 0);
    // Waits are capped at LongestWaitSeconds. The next row shows the cap also holds for a number
    // that overflows a float.
    row("beyond a day", "時間  99999  秒", 0, -1, LongestWaitSeconds);
    row("too large for a float", "時間  1000000000000000000000000000000000000000  秒", 0, -1,
        LongestWaitSeconds);
}

void tst_linegrammar::meaning() {
    QFETCH(QString, line);
    QFETCH(int, output);
    QFETCH(int, jumpsWhenOn);
    QFETCH(float, seconds);
    QCOMPARE(OutputNumber(line).value_or(0), output);
    const std::optional<bool> on = InputJumpsWhenOn(line);
    // An empty optional becomes -1 and a bool becomes 0 or 1, so one int column can hold all three
    // cases.
    QCOMPARE(on ? int(*on) : -1, jumpsWhenOn);
    QCOMPARE(TimeLineSeconds(line), seconds);
}

QTEST_APPLESS_MAIN(tst_linegrammar)
#include "tst_linegrammar.moc"

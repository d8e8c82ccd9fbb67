// One script over the rows of a data file, headless: each row alone on a fresh page, rows run
// at once in lanes telling what rows run alone tell, the JUnit report, and bad data stopped before
// any row runs.
#include "headlessfixture.h"
#include "junitcases.h"
#include "testfiles.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

class HeadlessRowsTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rowsOfDataRunAlone();
    void rowsAtOnceTellWhatRowsAloneTell();
    void junitOfARunWithoutData();
    void junitOfAFailedLoad();
    void badDataStopsBeforeAnyRow_data();
    void badDataStopsBeforeAnyRow();
};

void HeadlessRowsTest::initTestCase()
{
    setUpFixture();
}

// One script over five rows of data: each row runs on its own fresh page, the third fails
// and the batch goes on; the transcript, the summary, the screenshot and the report tell which,
// and the secret column shows nowhere.
void HeadlessRowsTest::rowsOfDataRunAlone()
{
    // A row that finds a cookie or stored item of an earlier row renames #user, and its search
    // for #user fails.
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif (document.cookie.indexOf('seen=') >= 0 || "
               "localStorage.getItem('seen')) this.id = 'leaked'; document.cookie = 'seen=1'; "
               "localStorage.setItem('seen', '1');\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_SET_VALUE\t{{user}}\n"
               "FORM_FLD_FIND\t#pw\n"
               "FORM_FLD_SET_VALUE\t{{password}}\n"
               "FORM_FLD_FIND\t{{target}}\n");
    const QString data = dir.filePath(QStringLiteral("people.csv"));
    QVERIFY(writeFile(data, "user,password,target\r\n"
                            "ada,Secret-Alpha,#user\r\n"
                            "\"Lovelace, Ada\",Secret-Beta,#pw\r\n"
                            "bob,Secret-Gamma,#missing\r\n"
                            "\r\n"
                            "carol,Secret-Delta,#user\r\n"
                            "dan,Secret-Epsilon,#pw\r\n"));
    const QString shot = dir.filePath(QStringLiteral("rows/fail.png"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("rows"))));
    const QString junit = dir.filePath(QStringLiteral("rows/report.xml"));
    const Result r = run({"-headless", "-execute", path, "-data", data, "-secret", "password",
                          "-screenshot", shot, "-junit", junit});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out.last(), QStringLiteral("4 of 5 rows succeeded; failed rows: 4"));
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts).filter(path),
             (QStringList{path + ":8: row 4: Can not find element with CSS selector: #missing",
                          path + ":8: row 4: note: a page that builds its form after it has "
                                 "loaded needs time: -element-wait SECONDS lets FORM_FLD_FIND "
                                 "wait for the element"}));
    // Every command's line starts with its row; the rows ran in order.
    QStringList rowsSeen;
    for (const QString &line : r.out.mid(0, r.out.size() - 1)) {
        const QString row = line.section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\t\\d+\\t")).match(line).hasMatch() ||
                     line.contains(QStringLiteral("successfully executed")),
                 qPrintable(line));
        if (rowsSeen.isEmpty() || rowsSeen.last() != row)
            rowsSeen.append(row);
    }
    QCOMPARE(rowsSeen, (QStringList{"2", "3", "4", "6", "7"}));
    QCOMPARE(r.out.filter(QStringLiteral("successfully executed")).size(), 4);
    // A quoted value with its comma, as the row gave it.
    QVERIFY(!r.out
                 .filter(QRegularExpression(QStringLiteral("^3\t5\tFORM_FLD_SET_VALUE\t"
                                                           "Lovelace, Ada\tok\t")))
                 .isEmpty());

    QDir rows(dir.filePath(QStringLiteral("rows")));
    QCOMPARE(rows.entryList({"fail*.png"}, QDir::Files), QStringList{"fail-4.png"});
    QVERIFY(!QImage(rows.filePath(QStringLiteral("fail-4.png"))).isNull());

    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases, (QStringList{"row 2: ada|", "row 3: Lovelace, Ada|",
                                        "row 4: bob|" + path +
                                            ":8: Can not find element with CSS selector: "
                                            "#missing",
                                        "row 6: carol|", "row 7: dan|"}));
    QCOMPARE(report.screenshots, QStringList{rows.filePath(QStringLiteral("fail-4.png"))});
    QVERIFY(report.outs.at(2).contains(QStringLiteral("4\t8\tFORM_FLD_FIND\t#missing\tfailed")));

    QFile xml(junit);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QString all = r.out.join('\n') + r.err + QString::fromUtf8(xml.readAll());
    QVERIFY(all.contains(QStringLiteral("********")));
    QVERIFY2(!all.contains(QStringLiteral("Secret-")), qPrintable(all));
}

namespace {
// A JUnit report with its times taken out: everything else must be the same however rows ran.
QString junitWithoutTimes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll())
        .replace(QRegularExpression(QStringLiteral("(time|timestamp)=\"[^\"]*\"")),
                 QStringLiteral("\\1=\"\""))
        .replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("_ ms"));
}
} // namespace

// Rows run three at once tell what they tell when they run one after another: the same lines in
// the same order (apart from times), the same summary, status, report and screenshots. Rows that
// finish at once and rows that take long are mixed, so that later rows end before earlier ones,
// and nothing of one row reaches another that runs beside it.
void HeadlessRowsTest::rowsAtOnceTellWhatRowsAloneTell()
{
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif (document.cookie.indexOf('seen=') >= 0 || "
               "localStorage.getItem('seen')) this.id = 'leaked'; document.cookie = 'seen=1'; "
               "localStorage.setItem('seen', '1');\n"
               "WAIT\t{{wait}}\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_SET_VALUE\t{{user}}\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif ({{user}}.startsWith('x')) alert('no ' + {{user}});\n"
               "FORM_FLD_FIND\t{{target}}\n");
    const QString data = dir.filePath(QStringLiteral("lanes.csv"));
    QVERIFY(writeFile(data, "user,wait,target\n"
                            "ada,900,#user\n"
                            "bob,0,#missing\n"
                            "cy,0,#pw\n"
                            "xdan,600,#none\n"
                            "eve,0,#user\n"
                            "fay,300,#gone\n"
                            "gus,0,#pw\n"));
    struct Outcome
    {
        Result result;
        QStringList out;
        QStringList err;
        QString junit;
        QStringList shots;
    };
    const auto runWith = [&](const QString &lanes) {
        Outcome o;
        const QString folder = dir.filePath(QStringLiteral("lanes-") + lanes);
        QDir().mkpath(folder);
        const QString junit = folder + QStringLiteral("/report.xml");
        QStringList arguments{"-headless",
                              "-execute",
                              path,
                              "-data",
                              data,
                              "-screenshot",
                              folder + QStringLiteral("/fail.png"),
                              "-junit",
                              junit};
        if (lanes != QLatin1String("default"))
            arguments << QStringLiteral("-parallel") << lanes;
        o.result = run(arguments);
        for (const QString &line : o.result.out)
            o.out.append(QString(line).replace(QRegularExpression(QStringLiteral("\\d+ ms$")),
                                               QStringLiteral("_ ms")));
        o.err = o.result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        o.junit = junitWithoutTimes(junit).replace(folder, QStringLiteral("FOLDER"));
        o.shots = QDir(folder).entryList({"*.png"}, QDir::Files);
        for (const QString &shot : o.shots) {
            if (QImage(folder + QLatin1Char('/') + shot).isNull())
                o.shots.append(QStringLiteral("unreadable ") + shot);
        }
        return o;
    };
    // A row that met another's cookie or stored item would rename #user and fail on line 5.
    const Outcome alone = runWith(QStringLiteral("default"));
    QCOMPARE(alone.result.status, 1);
    QCOMPARE(alone.out.last(), QStringLiteral("4 of 7 rows succeeded; failed rows: 3, 5, 7"));
    QCOMPARE(alone.shots, (QStringList{"fail-3.png", "fail-5.png", "fail-7.png"}));
    QVERIFY2(alone.err.join(QLatin1Char('\n'))
                 .contains(QStringLiteral(":7: row 5: note: the page's alert was "
                                          "closed: no xdan")),
             qPrintable(alone.result.err));

    const Outcome atOnce = runWith(QStringLiteral("3"));
    QCOMPARE(atOnce.result.status, alone.result.status);
    QCOMPARE(atOnce.out, alone.out);
    QCOMPARE(atOnce.err, alone.err);
    QCOMPARE(atOnce.junit, alone.junit);
    QCOMPARE(atOnce.shots, alone.shots);
    // One lane is the batch as it always ran.
    const Outcome oneLane = runWith(QStringLiteral("1"));
    QCOMPARE(oneLane.out, alone.out);
    QCOMPARE(oneLane.err, alone.err);
}

void HeadlessRowsTest::junitOfARunWithoutData()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n");
    const QString junit = dir.filePath(QStringLiteral("single.xml"));
    const Result r = run({"-headless", "-execute", path, "-junit", junit});
    QCOMPARE(r.status, 0);
    // The transcript stays as it is without a report.
    QCOMPARE(r.out.size(), 3);
    QVERIFY(r.out.at(0).startsWith(QStringLiteral("1\tLOAD_ABSOLUTE_URL\t")));
    QCOMPARE(r.out.last(), QStringLiteral("Script %1 successfully executed!").arg(path));
    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases, QStringList{QFileInfo(path).fileName() + "|"});
    QCOMPARE(report.outs.first().split('\n'), r.out);
}

// The failure's message is the one callers match; its text adds why, as the transcript does.
void HeadlessRowsTest::junitOfAFailedLoad()
{
    const QString path = script("WAIT\t1\nLOAD_ABSOLUTE_URL\t$BASE/missing.html\n");
    const QString junit = dir.filePath(QStringLiteral("failed.xml"));
    const Result r = run({"-headless", "-execute", path, "-junit", junit});
    QCOMPARE(r.status, 1);
    const QString failure = path + ":2: Error while loading url: " + base() + "/missing.html";
    const QString note = path + ":2: note: the load failed: HTTP 404";
    QVERIFY2(r.err.contains(note + "\n" + failure + "\n"), qPrintable(r.err));
    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases, QStringList{QFileInfo(path).fileName() + "|" + failure});
    QCOMPARE(report.failureTexts, QStringList{note + "\n" + failure});
}

void HeadlessRowsTest::badDataStopsBeforeAnyRow_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");       // DATA and PATH stand for the files
    QTest::addColumn<QByteArray>("script"); // empty: one that fills in target and pw

    const QByteArray good = "user,target\nada,#user\nbob,#user\n";
    QTest::newRow("ragged row") << QByteArray("user,target\nada,#user\nbob\n") << QStringList()
                                << "DATA:3: 1 fields, but the header names 2 columns"
                                << QByteArray();
    QTest::newRow("empty column name") << QByteArray("user,,target\nada,1,#user\n") << QStringList()
                                       << "DATA:1: column 2 has no name" << QByteArray();
    QTest::newRow("placeholder naming no column")
        << good << QStringList{"-var", "x=1"}
        << "PATH:3: {{pw}} names no value given to this run (given: target, user, x)"
        << QByteArray();
    QTest::newRow("two placeholders naming no column")
        << good << QStringList()
        << "PATH:3: {{pw}} names no value given to this run (given: target, user) (and 1 more "
           "that cannot be filled in; -check lists them)"
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t{{target}}\n"
                      "FORM_FLD_SET_VALUE\t{{pw}}\nFORM_FLD_SET_VALUE\t{{pin}}\n");
    QTest::newRow("-secret naming nothing")
        << good << QStringList{"-secret", "pw"}
        << "-secret pw names no -var value and no column of DATA" << QByteArray();
    QTest::newRow("shard beyond the rows")
        << good << QStringList{"-shard", "3/3", "-var", "pw=x"}
        << "DATA: note: shard 3/3 takes no row: nothing to run" << QByteArray();
    QTest::newRow("-rows past the end")
        << good << QStringList{"-rows", "9-12", "-var", "pw=x"}
        << "stravenor: -rows takes no row of DATA: its rows are on lines 2 to 3" << QByteArray();
    QTest::newRow("-rows far past the end")
        << good << QStringList{"-rows", "99999999999-", "-var", "pw=x"}
        << "stravenor: -rows takes no row of DATA: its rows are on lines 2 to 3" << QByteArray();
    QTest::newRow("-var naming a column") << good << QStringList{"-var", "user=x"}
                                          << "-var user is also a column of DATA" << QByteArray();
    // Filled in with row 3's value, the command's value would pass the bound; the first rows
    // would fit.
    QTest::newRow("a row too large to fill in")
        << QByteArray("user,target,pw\nada,#user,x\nbob,#user," + QByteArray(1100000, 'y') + "\n")
        << QStringList()
        << "PATH:2: the value filled in would hold more than 64 MiB, the most a command's value "
           "may hold"
        << "LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_SET_VALUE\t" +
               QByteArray("{{pw}}").repeated(62) + "\n";
}

void HeadlessRowsTest::badDataStopsBeforeAnyRow()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QFETCH(QByteArray, script);

    const QString path = this->script(
        !script.isEmpty()
            ? script
            : QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t{{target}}\n"
                         "FORM_FLD_SET_VALUE\t{{pw}}\n"));
    const QString dataPath = dir.filePath(QStringLiteral("bad.csv"));
    QVERIFY(writeFile(dataPath, data));
    const QString junit = dir.filePath(QStringLiteral("bad.xml"));
    QFile::remove(junit);
    server.clearRequests();
    const Result r = run(
        QStringList{"-headless", "-execute", path, "-data", dataPath, "-junit", junit} + options);
    QCOMPARE(r.status, err.contains("shard") ? 0 : 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QString(err).replace("DATA", dataPath).replace("PATH", path)),
             qPrintable(r.err));
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(junit));
}

QTEST_GUILESS_MAIN(HeadlessRowsTest)
#include "tst_headlessrows.moc"

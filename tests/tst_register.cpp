// The register of units on both engines through the same tests: a SQLite
// file and a real PostgreSQL server (a throwaway cluster, see pgcluster.h).
// Migrations from an empty database and on re-opening, records and their
// filters, the address hand-out and its race between processes, and the
// spool while the server is away.
#include "cabledriver.h"
#include "clitools.h"
#include "pgcluster.h"
#include "common/csvtext.h"
#include "common/memoryfields.h"
#include "headless/families.h"
#include "register/recordfields.h"
#include "register/recordcodec.h"
#include "register/recordwriter.h"
#include "register/recordspool.h"
#include "register/sqlconnection.h"
#include "register/unitregister.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <numeric>

using namespace qm;

class TestRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void migrationsFromEmptyAndReopening_data() { engines(); }
    void migrationsFromEmptyAndReopening();
    void recordsComeBackUnderTheirFilters_data() { engines(); }
    void recordsComeBackUnderTheirFilters();
    void addressesFollowTheirRules_data() { engines(); }
    void addressesFollowTheirRules();
    void stationsRacingNeverShareAnAddress_data() { engines(); }
    void stationsRacingNeverShareAnAddress();
    void recordsWaitWhileTheServerIsAway();
    void windowWriterSendsWhatWaitedOnceTheServerIsBack();
    void historyCommandPrintsTheRecords_data() { engines(); }
    void historyCommandPrintsTheRecords();
    void threeStationsShareOneServer();
    void serverStoppedInTheMiddleOfABatch();
    void recordValuesLoadBackIntoTheirFields_data();
    void recordValuesLoadBackIntoTheirFields();
    void targetsFromTheirNames_data();
    void targetsFromTheirNames();

private:
    void engines();
    // A fresh, empty register of the engine.
    RegisterTarget fresh(const QString &engine);
    QString spoolPath() const { return dir_.filePath(QStringLiteral("spool-%1.sqlite").arg(count_)); }

    QTemporaryDir dir_;
    PgCluster server_;
    int count_ = 0;
};

void TestRegister::initTestCase()
{
    QVERIFY(dir_.isValid());
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestRegister::engines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

RegisterTarget TestRegister::fresh(const QString &engine)
{
    ++count_;
    RegisterTarget target;
    QString error;
    if (engine == QLatin1String("sqlite")) {
        target.path = dir_.filePath(QStringLiteral("register-%1.sqlite").arg(count_));
        return target;
    }
    const QString name = QStringLiteral("reg%1").arg(count_);
    if (!server_.createDatabase(name, &error))
        qFatal("cannot make a database: %s", qPrintable(error));
    RegisterTarget::parse(server_.url(name), &target, &error);
    return target;
}

namespace {
UnitRecord record(const QString &family, const QString &address, const QString &model, const QString &action,
                  const QDateTime &time)
{
    UnitRecord r;
    r.time = time;
    r.zone = QStringLiteral("Asia/Shanghai");
    r.utcOffset = 8 * 3600;
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.family = family;
    r.model = model;
    r.address = address;
    r.action = action;
    r.result = QStringLiteral("ok");
    r.values = {{QStringLiteral("信道0发射频率"), QStringLiteral("4330000")}, {QStringLiteral("设备地址"), address},
                {QStringLiteral("Ptttime"), QStringLiteral("95")}};
    return r;
}

} // namespace

void TestRegister::migrationsFromEmptyAndReopening()
{
    QFETCH(QString, engine);
    const RegisterTarget target = fresh(engine);
    QString error;
    {
        // A database left at the first schema is brought up on opening.
        SqlConnection old(target, QStringLiteral("old"));
        QVERIFY2(old.open(&error, 1), qPrintable(error));
        QCOMPARE(SchemaVersion(old, &error), 1);
    }
    {
        UnitRegister reg(target, spoolPath());
        QVERIFY2(reg.open(&error), qPrintable(error));
        UnitRecord r = record(QStringLiteral("dk618"), QStringLiteral("44"), QStringLiteral("DK618-450"), action::Read,
                              QDateTime::currentDateTimeUtc());
        QVERIFY2(reg.add(r, &error) == UnitRegister::Kept::InRegister, qPrintable(error));
        QVERIFY(reg.takeAddress(QStringLiteral("dk618"), 1, 1, 10, &error));
    }
    // Opened again (twice at once, as two stations would): nothing is
    // migrated twice and the record stays.
    UnitRegister again(target, spoolPath()), beside(target, spoolPath());
    QVERIFY2(again.open(&error) && beside.open(&error), qPrintable(error));
    QList<UnitRecord> records;
    QVERIFY2(beside.find({}, &records, &error), qPrintable(error));
    QCOMPARE(records.size(), 1);
    SqlConnection check(target, QStringLiteral("check"));
    QVERIFY2(check.open(&error), qPrintable(error));
    QCOMPARE(SchemaVersion(check, &error), LatestSchemaVersion());

    // A schema newer than this program knows is left alone.
    QVERIFY(check.run(QStringLiteral("UPDATE schema_version SET version = ?"), {LatestSchemaVersion() + 1}, &error));
    check.close();
    UnitRegister newer(target, spoolPath());
    QVERIFY(!newer.open(&error));
    QVERIFY2(error.contains(QStringLiteral("use a newer qmset")), qPrintable(error));
}

void TestRegister::recordsComeBackUnderTheirFilters()
{
    QFETCH(QString, engine);
    UnitRegister reg(fresh(engine), spoolPath());
    QString error;
    const QDateTime t0 = QDateTime(QDate(2026, 12, 8), QTime(6, 0), Qt::UTC);
    // Added out of time order: the list is by time, not by arrival.
    const QList<UnitRecord> added{
        record(QStringLiteral("dk618"), QStringLiteral("1042"), QStringLiteral("DK618-450"), action::Write, t0.addSecs(60)),
        record(QStringLiteral("dk618"), QStringLiteral("1042"), QStringLiteral("DK618-450"), action::Verify, t0.addSecs(120)),
        record(QStringLiteral("dk618"), QStringLiteral("1043"), QStringLiteral("DK618-245N"), action::Write, t0.addSecs(30)),
        record(QStringLiteral("mlr4800"), QStringLiteral("1042"), QString(), action::Read, t0.addDays(1)),
        record(QStringLiteral("dk618"), QStringLiteral("7"), QStringLiteral("DK%618"), action::Read, t0.addDays(-1)),
        record(QStringLiteral("dk618"), QStringLiteral("1042"), QStringLiteral("DK618-450"), action::Calibration, t0.addSecs(180)),
    };
    for (UnitRecord r : added) {
        r.differences = {{QStringLiteral("Dk618_Address"), QStringLiteral("设备地址"), QStringLiteral("设备地址"), QStringLiteral("77"), r.address}};
        QVERIFY2(reg.add(r, &error) == UnitRegister::Kept::InRegister, qPrintable(error));
    }
    struct Case {
        const char *name;
        RecordFilter filter;
        QStringList actions; // newest first
    };
    RecordFilter unit;
    unit.address = 1042;
    RecordFilter radioUnit = unit;
    radioUnit.family = QStringLiteral("dk618");
    RecordFilter model;
    model.model = QStringLiteral("DK618-2");
    RecordFilter literal;
    literal.model = QStringLiteral("DK%");
    RecordFilter day;
    day.since = t0;
    day.until = t0.addDays(1);
    RecordFilter lastTwo;
    lastTwo.limit = 2;
    const QList<Case> cases{
        {"the unit's whole history", unit, {action::Read, action::Calibration, action::Verify, action::Write}},
        {"one family's unit", radioUnit, {action::Calibration, action::Verify, action::Write}},
        {"model prefix", model, {action::Write}},
        {"model with a percent sign", literal, {action::Read}},
        {"one day", day, {action::Calibration, action::Verify, action::Write, action::Write}},
        {"newest two", lastTwo, {action::Read, action::Calibration}},
    };
    for (const Case &c : cases) {
        QList<UnitRecord> found;
        QVERIFY2(reg.find(c.filter, &found, &error), qPrintable(error));
        QStringList actions;
        for (const UnitRecord &r : found)
            actions << r.action;
        QVERIFY2(actions == c.actions, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name), actions.join(u' '))));
    }
    // Everything comes back as it went in.
    QList<UnitRecord> found;
    QVERIFY(reg.find(radioUnit, &found, &error));
    const UnitRecord &r = found.constLast();
    QCOMPARE(r.time, t0.addSecs(60));
    QCOMPARE(r.zone, QStringLiteral("Asia/Shanghai"));
    QCOMPARE(r.utcOffset, 8 * 3600);
    QCOMPARE(r.model, QStringLiteral("DK618-450"));
    QCOMPARE(r.value(QStringLiteral("信道0发射频率")), QStringLiteral("4330000"));
    QCOMPARE(r.values.size(), 3);
    QCOMPARE(r.values[2].first, QStringLiteral("Ptttime"));
    QCOMPARE(r.differences.size(), 1);
    QCOMPARE(r.differences[0].caption, QStringLiteral("设备地址"));
    QCOMPARE(r.differences[0].a, QStringLiteral("77"));
    QVERIFY(!r.uid.isEmpty());
    QVERIFY(!r.station.isEmpty());
    QVERIFY(!r.operatorName.isEmpty());
}

void TestRegister::addressesFollowTheirRules()
{
    QFETCH(QString, engine);
    UnitRegister reg(fresh(engine), spoolPath());
    QString error;
    const QString dk = QStringLiteral("dk618");
    const auto take = [&](qint32 first, qint32 step, qint32 last = 65535, const QString &family = QStringLiteral("dk618")) {
        const auto grant = reg.takeAddress(family, first, step, last, &error);
        return grant ? *grant : AddressGrant{};
    };
    const AddressGrant a = take(1001, 1), b = take(1001, 1), c = take(1001, 1);
    QCOMPARE((QList<qint32>{a.address, b.address, c.address}), (QList<qint32>{1001, 1002, 1003}));
    // Failed before anything was sent: given out again, first.
    QVERIFY2(reg.release(b, &error), qPrintable(error));
    QCOMPARE(reg.addressState(dk, 1002, &error), QStringLiteral("released"));
    QCOMPARE(take(1001, 1).address, 1002);
    // Failed after the write began, or written: never again.
    QVERIFY(reg.settle(c, false, &error));
    QVERIFY(reg.settle(a, true, &error));
    QCOMPARE(reg.addressState(dk, 1003, &error), QStringLiteral("spoilt"));
    QCOMPARE(reg.addressState(dk, 1001, &error), QStringLiteral("used"));
    QVERIFY(!reg.release(c, &error) || reg.addressState(dk, 1003, &error) == QStringLiteral("spoilt"));
    QCOMPARE(take(1001, 1).address, 1004);
    // A series by its step; one of another series passes over what that
    // one gave out; other families have their own addresses.
    QCOMPARE(take(1000, 2).address, 1000);
    QCOMPARE(take(1000, 2).address, 1006); // 1002 and 1004 were given out above
    QCOMPARE(take(1001, 1, 65535, QStringLiteral("mlr4800")).address, 1001);
    // A series used up says so, and takes nothing.
    QCOMPARE(take(250, 5, 255, QStringLiteral("mlb4800")).address, 250);
    QCOMPARE(take(250, 5, 255, QStringLiteral("mlb4800")).address, 255);
    bool usedUp = false;
    QVERIFY(!reg.takeAddress(QStringLiteral("mlb4800"), 250, 5, 255, &error, &usedUp));
    QVERIFY2(error.contains(QStringLiteral("used up")), qPrintable(error));
    QVERIFY(usedUp);
    QVERIFY(!reg.takeAddress(dk, 5, 0, 10, &error));
}

void TestRegister::stationsRacingNeverShareAnAddress()
{
    QFETCH(QString, engine);
    const RegisterTarget target = fresh(engine);
    const QString url = target.isServer() ? server_.url(target.database) : target.path;
    constexpr int kStations = 4, kEach = 15;
    std::vector<std::unique_ptr<QProcess>> stations;
    // They open a database that has no tables yet, all at once.
    for (int i = 0; i < kStations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(REGISTER_CLIENT_PATH), {url, spoolPath(), QStringLiteral("dk618"), QStringLiteral("1001"),
                                                        QStringLiteral("1"), QString::number(kEach)});
        stations.push_back(std::move(p));
    }
    QList<int> all;
    for (auto &p : stations) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                all << line.toInt();
    }
    QCOMPARE(all.size(), kStations * kEach);
    std::sort(all.begin(), all.end());
    QList<int> expected;
    for (int a = 1001; a < 1001 + kStations * kEach; ++a)
        expected << a;
    QCOMPARE(all, expected);
}

void TestRegister::recordsWaitWhileTheServerIsAway()
{
    const RegisterTarget target = fresh(QStringLiteral("postgresql"));
    UnitRegister reg(target, spoolPath());
    QString error;
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    UnitRecord first = record(QStringLiteral("dk618"), QStringLiteral("1001"), QStringLiteral("DK618-450"), action::Write, t0);
    QVERIFY2(reg.add(first, &error) == UnitRegister::Kept::InRegister, qPrintable(error));
    const auto grant = reg.takeAddress(QStringLiteral("dk618"), 1001, 1, 65535, &error);
    QVERIFY(grant);

    QVERIFY(server_.stop(&error));
    // The unit in hand finishes: its records and its address's state wait.
    for (int i = 1; i <= 2; ++i) {
        UnitRecord r = record(QStringLiteral("dk618"), QStringLiteral("1001"), QStringLiteral("DK618-450"),
                              i == 1 ? action::Verify : action::Calibration, t0.addSecs(i));
        QCOMPARE(reg.add(r, &error), UnitRegister::Kept::InSpool);
    }
    QVERIFY(reg.settle(*grant, true, &error));
    QVERIFY2(error.contains(QStringLiteral("when the server is back")), qPrintable(error));
    QCOMPARE(reg.waiting(), 2);
    QList<UnitRecord> found;
    QVERIFY(!reg.find({}, &found, &error));
    bool usedUp = true;
    QVERIFY(!reg.takeAddress(QStringLiteral("dk618"), 1001, 1, 65535, &error, &usedUp));
    QVERIFY(!usedUp);
    // Another station's spool is its own: another server's name holds none.
    QCOMPARE(reg.spool().waiting(QStringLiteral("postgresql://postgres@elsewhere:5432/x"), &error), 0);

    QVERIFY2(server_.start(&error), qPrintable(error));
    // The same object reconnects by itself, and sends the oldest first.
    QCOMPARE(reg.drain(&error), 2);
    QCOMPARE(reg.waiting(), 0);
    QVERIFY2(reg.find({}, &found, &error), qPrintable(error));
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].action, action::Calibration);
    QCOMPARE(found[2].action, action::Write);
    QCOMPARE(reg.addressState(QStringLiteral("dk618"), 1001, &error), QStringLiteral("used"));
    // Sent again (a drain cut off before the spool forgot it): kept once.
    UnitRecord again = found[1];
    QCOMPARE(reg.add(again, &error), UnitRegister::Kept::InRegister);
    QVERIFY(reg.find({}, &found, &error));
    QCOMPARE(found.size(), 3);
    QCOMPARE(reg.takeAddress(QStringLiteral("dk618"), 1001, 1, 65535, &error)->address, 1002);
}

void TestRegister::windowWriterSendsWhatWaitedOnceTheServerIsBack()
{
    const RegisterTarget target = fresh(QStringLiteral("postgresql"));
    RecordWriter writer(target, spoolPath());
    QList<int> kept;
    connect(&writer, &RecordWriter::kept, this, [&](const QString &, int how, const QString &) { kept << how; });
    QSignalSpy waiting(&writer, &RecordWriter::waitingChanged);
    QString error;
    QVERIFY(server_.stop(&error));
    writer.add(record(QStringLiteral("dk618"), QStringLiteral("5"), QStringLiteral("DK618-450"), action::Read,
                      QDateTime::currentDateTimeUtc()));
    writer.flush();
    QCOMPARE(writer.waiting(), 1);
    QVERIFY2(server_.start(&error), qPrintable(error));
    writer.retry();
    writer.flush();
    QCOMPARE(writer.waiting(), 0);
    QTRY_COMPARE(kept, QList<int>{int(UnitRegister::Kept::InSpool)});
    QTRY_COMPARE(waiting.size(), 2);
    QCOMPARE(waiting.last().at(0).toInt(), 0);
    UnitRegister reg(target, spoolPath());
    QList<UnitRecord> found;
    QVERIFY2(reg.find({}, &found, &error), qPrintable(error));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].address, QStringLiteral("5"));
}

void TestRegister::historyCommandPrintsTheRecords()
{
    QFETCH(QString, engine);
    const RegisterTarget target = fresh(engine);
    const QString url = target.isServer() ? server_.url(target.database) : target.path;
    QTemporaryDir home;
    const QString spool = home.filePath(QStringLiteral("qmset/register-spool.sqlite"));
    QString error;
    {
        UnitRegister reg(target, spool);
        const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-60);
        for (const auto &[address, act, offset] : {std::tuple{"1042", action::Write, 0}, std::tuple{"1043", action::Write, 10},
                                                   std::tuple{"1042", action::Verify, 20}}) {
            UnitRecord r = record(QStringLiteral("dk618"), QLatin1String(address), QStringLiteral("DK618-450"), act, t0.addSecs(offset));
            QVERIFY2(reg.add(r, &error) == UnitRegister::Kept::InRegister, qPrintable(error));
        }
        // A record of another line's server, which cannot be reached.
        RecordSpool other(spool);
        QVERIFY(other.keep(QStringLiteral("postgresql://line9@nowhere:5432/qmset"), QStringLiteral("record"), {}, &error));
    }
    const auto history = [&](const QStringList &args, QByteArray *err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.remove(QStringLiteral("QMSET_DB"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QMSET_PATH), QStringList{QStringLiteral("history"), QStringLiteral("--db"), url} + args);
        p.waitForFinished(60000);
        if (err)
            *err = p.readAllStandardError();
        return std::pair{p.exitCode(), p.readAllStandardOutput()};
    };
    QByteArray err;
    auto [code, out] = history({QStringLiteral("--address"), QStringLiteral("1042"), QStringLiteral("--json")}, &err);
    QCOMPARE(code, 0);
    // One object for the run, its records newest first.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QJsonObject run = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(run.value(QStringLiteral("schema")).toInt(), 1);
    QCOMPARE(run.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    const QJsonArray found = run.value(QStringLiteral("records")).toArray();
    QCOMPARE(found.size(), 2);
    const QJsonObject newest = found[0].toObject();
    QCOMPARE(newest.value(QStringLiteral("action")).toString(), action::Verify);
    QCOMPARE(RecordOfJson(newest).value(QStringLiteral("信道0发射频率")), QStringLiteral("4330000"));
    QVERIFY2(err.contains("2 record(s)"), err.constData());
    QVERIFY2(err.contains("1 record(s) wait in the local spool"), err.constData());
    QVERIFY2(err.contains("line9@nowhere"), err.constData());

    std::tie(code, out) = history({QStringLiteral("--csv"), QStringLiteral("--family"), QStringLiteral("dk618")});
    QCOMPARE(code, 0);
    QVERIFY(out.startsWith(kUtf8Bom));
    const QList<QStringList> rows = ParseCsv(out);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0][7], QStringLiteral("address"));
    QCOMPARE((QStringList{rows[1][7], rows[2][7], rows[3][7]}), (QStringList{"1042", "1043", "1042"}));

    std::tie(code, out) = history({QStringLiteral("--model"), QStringLiteral("DK618"), QStringLiteral("--until"), QStringLiteral("2020-01-01")});
    QCOMPARE(code, 0);
    QVERIFY(out.isEmpty());
    std::tie(code, out) = history({QStringLiteral("--since"), QStringLiteral("yesterday")}, &err);
    QCOMPARE(code, 1);
    std::tie(code, out) = history({QStringLiteral("--json"), QStringLiteral("--csv")}, &err);
    QCOMPARE(code, 1);
}

namespace {

QProcessEnvironment stationEnvironment(const QString &dataHome)
{
    QProcessEnvironment env = clitools::withoutDisplay();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.remove(QStringLiteral("QMSET_DB"));
    return env;
}

} // namespace

// Three stations, three units on their cables, one server: every address
// of the series goes to exactly one unit, and every unit has its record.
void TestRegister::threeStationsShareOneServer()
{
    const RegisterTarget target = fresh(QStringLiteral("postgresql"));
    const QString url = server_.url(target.database);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("line.ini"));
    clitools::writeFile(in, clitools::section(QStringLiteral("dk618"), {}));
    constexpr int kEach = 10;
    std::array<BatchStation, 3> stations;
    for (BatchStation &s : stations) {
        QVERIFY(s.pty.isOpen());
        s.start(QStringLiteral(QMSET_PATH), stationEnvironment(dir.filePath(QStringLiteral("data"))), dir.path(),
                {"--in", in, "--address-from", "1001", "--db", url}, kEach);
    }
    QVERIFY(BatchStation::driveAll(stations, 240000));
    QList<int> handed;
    for (BatchStation &s : stations) {
        QList<QJsonObject> units;
        QString err;
        const int code = s.finish(&units, &err);
        QVERIFY2(code == 0, qPrintable(QStringLiteral("exit %1\n%2").arg(code).arg(err)));
        QCOMPARE(units.size(), kEach);
        QCOMPARE(clitools::pythonCsvRows(s.report).size(), kEach + 1);
        for (const QJsonObject &u : units) {
            QCOMPARE(u.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
            // Read back from the unit: the address it was given.
            QCOMPARE(u.value(QStringLiteral("address")).toInt(), u.value(QStringLiteral("given_address")).toInt());
            handed << u.value(QStringLiteral("address")).toInt();
        }
    }
    std::sort(handed.begin(), handed.end());
    QList<int> expected(3 * kEach);
    std::iota(expected.begin(), expected.end(), 1001);
    QCOMPARE(handed, expected);

    UnitRegister reg(target, spoolPath());
    QList<UnitRecord> found;
    QString error;
    QVERIFY2(reg.find({}, &found, &error), qPrintable(error));
    QCOMPARE(found.size(), 3 * kEach);
    QList<int> recorded;
    QSet<QString> ports;
    for (const UnitRecord &r : found) {
        QCOMPARE(r.action, action::Batch);
        QCOMPARE(r.result, QStringLiteral("ok"));
        QVERIFY(!r.backupFile.isEmpty());
        recorded << r.address.toInt();
        ports << r.port;
    }
    std::sort(recorded.begin(), recorded.end());
    QCOMPARE(recorded, expected);
    QCOMPARE(ports.size(), 3);
    for (int a : expected)
        QCOMPARE(reg.addressState(QStringLiteral("dk618"), a, &error), QStringLiteral("used"));
}

// The server goes away while a unit is being written: that unit is
// finished, its record and its address's state wait in the station's spool,
// and the batch stops before the next unit, which needs an address. Once
// the server is back they reach it, and the series goes on after them.
void TestRegister::serverStoppedInTheMiddleOfABatch()
{
    const RegisterTarget target = fresh(QStringLiteral("postgresql"));
    const QString url = server_.url(target.database);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("line.ini"));
    clitools::writeFile(in, clitools::section(QStringLiteral("dk618"), {}));
    const QProcessEnvironment env = stationEnvironment(dir.filePath(QStringLiteral("data")));
    std::array<BatchStation, 1> line;
    BatchStation &station = line[0];
    QVERIFY(station.pty.isOpen());
    station.start(QStringLiteral(QMSET_PATH), env, dir.path(), {"--in", in, "--address-from", "2001", "--db", url}, 5);
    QString stopError = QStringLiteral("never stopped");
    station.driver->beforeAnswer = [&](int unit, quint8 command) {
        if (unit == 2 && command == 0x61 && server_.isRunning() && server_.stop(&stopError))
            stopError.clear();
    };
    BatchStation::driveAll(line, 120000);
    QList<QJsonObject> units;
    QString err;
    const int code = station.finish(&units, &err);
    const bool stopped = !server_.isRunning();
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
    QVERIFY2(stopped, qPrintable(stopError));
    QVERIFY2(code == 3, qPrintable(QStringLiteral("exit %1\n%2").arg(code).arg(err)));
    for (const char *said : {"unit 3: ok, DK618-450 at address 2003", "the record waits in the spool",
                             "address 2003 is marked used when the server is back", "batch: no address for the next unit: ",
                             "the unit on the line was not programmed, 3 unit(s) done"})
        QVERIFY2(err.contains(QLatin1String(said)), qPrintable(QLatin1String(said) + QStringLiteral(" not in:\n") + err));
    QStringList told;
    for (const QJsonObject &u : units)
        told << QStringLiteral("%1 %2 %3").arg(u.value(QStringLiteral("address")).toInt()).arg(u.value(QStringLiteral("result")).toString(),
                                                                                            u.value(QStringLiteral("record")).toString());
    QCOMPARE(told, (QStringList{"2001 ok register", "2002 ok register", "2003 ok spool"}));

    // qmset history on that station sends what waited, then lists it.
    QProcess history;
    history.setProcessEnvironment(env);
    history.start(QStringLiteral(QMSET_PATH), {"history", "--db", url, "--address", "2003", "--json"});
    const clitools::Run h = clitools::finish(history, 60000);
    QVERIFY2(h.code == 0, qPrintable(h.err));
    const QJsonArray listed = QJsonDocument::fromJson(h.out.toUtf8()).object().value(QStringLiteral("records")).toArray();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].toObject().value(QStringLiteral("action")).toString(), action::Batch);
    QCOMPARE(listed[0].toObject().value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    UnitRegister reg(target, spoolPath());
    QList<UnitRecord> found;
    QVERIFY2(reg.find({}, &found, &error), qPrintable(error));
    QCOMPARE(found.size(), 3);
    QCOMPARE(reg.addressState(QStringLiteral("dk618"), 2003, &error), QStringLiteral("used"));
    // No address twice: the series goes on after the unit in hand's.
    const std::optional<AddressGrant> next = reg.takeAddress(QStringLiteral("dk618"), 2001, 1, 65535, &error);
    QVERIFY2(next, qPrintable(error));
    QCOMPARE(next->address, 2004);
}

void TestRegister::recordValuesLoadBackIntoTheirFields_data()
{
    QTest::addColumn<QString>("family");
    for (const QString &family : FamilyNames())
        QTest::newRow(qPrintable(family)) << family;
}

void TestRegister::recordValuesLoadBackIntoTheirFields()
{
    QFETCH(QString, family);
    const FieldTable &table = FindFamily(family)->table();
    // Every field away from its first state: a number in each edit, the
    // last item of each list, each check box turned, each pair's other button.
    MemoryFields page(table);
    for (const FieldSpec &fieldSpec : table.fields) {
        switch (fieldSpec.kind) {
        case FieldKind::Edit: page.setText(fieldSpec.name, QStringLiteral("125")); break;
        case FieldKind::Combo: page.setItemIndex(fieldSpec.name, int(fieldSpec.items.size()) - 1); break;
        case FieldKind::Check: page.setChecked(fieldSpec.name, !page.checked(fieldSpec.name)); break;
        case FieldKind::RadioPair: page.setChecked(page.checked(fieldSpec.name) ? fieldSpec.partner : fieldSpec.name, true); break;
        }
    }
    UnitRecord r;
    TakeFieldValues(table, page, r);
    QCOMPARE(r.values.size(), table.fields.size());
    // Through the register's JSON, as History_Form gets it.
    const UnitRecord stored = RecordOfJson(RecordJson(r));
    MemoryFields loaded(table);
    QString error;
    QVERIFY2(LoadRecordValues(table, stored, loaded, &error), qPrintable(error));
    QCOMPARE(Snapshot(table, loaded), Snapshot(table, page));
}

void TestRegister::targetsFromTheirNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display"); // empty: refused
    QTest::newRow("server") << "postgresql://line3@db.example:5433/register" << "postgresql://line3@db.example:5433/register";
    QTest::newRow("default port, password kept out") << "postgres://line3:secret@10.0.0.5/reg" << "postgresql://line3@10.0.0.5:5432/reg";
    QTest::newRow("sqlite file") << "sqlite:/var/lib/qmset/r.sqlite" << "/var/lib/qmset/r.sqlite";
    QTest::newRow("plain path") << "/tmp/r.sqlite" << "/tmp/r.sqlite";
    QTest::newRow("no user") << "postgresql://db.example/reg" << "";
    QTest::newRow("no database") << "postgresql://u@db.example/" << "";
    QTest::newRow("options") << "postgresql://u@db.example/reg?sslmode=require" << "";
    QTest::newRow("other kind") << "mysql://u@db/reg" << "";
    QTest::newRow("empty") << "  " << "";
}

void TestRegister::targetsFromTheirNames()
{
    QFETCH(QString, text);
    QFETCH(QString, display);
    RegisterTarget target;
    QString error;
    const bool ok = RegisterTarget::parse(text, &target, &error);
    QCOMPARE(ok, !display.isEmpty());
    if (ok)
        QCOMPARE(target.display(), display);
    else
        QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"

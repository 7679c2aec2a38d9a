#pragma once
// Where the register of units lives: a SQLite file (by default
// register.sqlite in the data folder) or a PostgreSQL database shared by
// the stations of a line, named as postgresql://USER[:PASSWORD]@HOST[:PORT]/DB.
// QMSET_DB names it for the command line and the window; --db overrides.

#include <QString>

namespace qm {

struct RegisterTarget {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString path{}; // Sqlite: the file
    QString host{}, user{}, password{}, database{};
    int port = 5432;

    bool isServer() const { return engine == Engine::Postgres; }
    // The target without its password, for messages and the spool: the
    // SQLite file's path, or postgresql://USER@HOST:PORT/DB.
    QString display() const;

    // A target from what --db or QMSET_DB hold: a postgresql:// (or
    // postgres://) URL, a sqlite:PATH, or a path to a SQLite file. False
    // with the reason in *error for anything else.
    static bool parse(const QString &text, RegisterTarget *target, QString *error);
    // The SQLite file in the data folder.
    static RegisterTarget local();
    // The target of text when it is not empty, else of QMSET_DB when that
    // is set, else local(). False with the reason for a malformed one.
    static bool choose(const QString &text, RegisterTarget *target, QString *error);
};

// The data folder's register.sqlite and the spool of records that wait
// for a server, register-spool.sqlite.
QString DefaultRegisterPath();
QString DefaultSpoolPath();

} // namespace qm

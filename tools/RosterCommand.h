#pragma once
#include <QStringList>

// zeko-classroom --roster N ROSTER.csv [--cards CARDS.csv]: the class server's logins for every
// pupil on the roster, as the window makes them. Pupils already on the class's roster keep
// their passwords; every new one gets a password, written with the login to CARDS.csv
// (private to the account) or, without --cards, to standard output. Prints what it did or why
// not on the error stream; the exit code is 0 when the roster is the class's now.
int RunRosterCommand(const QStringList& arguments);

#pragma once
#include <QString>

// The name a program is sent under: the setting "network"/"user_name" of the application
// "zeko" when it is set, else the login name.
QString DefaultSenderName();
// The login name of the user running the process; "" when it cannot be found.
QString LoginName();

#pragma once

// QQ client check stand-in; a test, the window host or the tour says what is installed.
class QQClient {
public:
    static bool isInstalled();
    static bool supportsApi();   // the installed QQ supports the open interface

    static void setInstalled(bool installed);
    static void setSupportsApi(bool supported);
    static void reset();
};

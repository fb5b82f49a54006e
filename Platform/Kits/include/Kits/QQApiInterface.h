#pragma once

// QQ client check stand-in; a test, the window host or the tour says what is installed.
class QQApiInterface {
public:
    static bool isQQInstalled();
    static bool isQQSupportApi();   // the installed QQ supports the open interface

    static void setQQInstalled(bool installed);
    static void setQQSupportApi(bool supported);
    static void reset();
};

/*
 * The constructor empties the shared static list and installs record as the message handler. The
 * destructor restores the handler that was there before. record keeps only warnings and drops
 * other message types without passing them on.
 */
#pragma once
// Collects the Qt warnings logged while an instance lives, for tests of warning texts.

#include <QStringList>
#include <QtGlobal>

class WarningCapture {
public:
    WarningCapture()
    {
        messages().clear();
        previous = qInstallMessageHandler(&WarningCapture::record);
    }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    static QStringList& messages()
    {
        // A function-local static, so record and the tests reach one list.
        static QStringList list;
        return list;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            messages() << message;
    }

    QtMessageHandler previous = nullptr;
};

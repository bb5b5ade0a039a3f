#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace quillery::test {

// Stands in for the system browser: install it with QDesktopServices::setUrlHandler(scheme, &recorder,
// "open") and it records each address it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

} // namespace quillery::test

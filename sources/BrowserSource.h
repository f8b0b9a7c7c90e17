#pragma once
#include <QObject>

#include <string>

// Reads a web page's body text through a hidden browser window made on first use.
class bSource : public QObject {
    Q_OBJECT
public:
    explicit bSource(QObject* owner = nullptr);

    // The body text of `url`, lines joined by CR LF, or empty text when nothing was read
    // within about ten seconds. `windowTitle`, when not empty, names a window brought to the
    // front first.
    std::string GetSource(std::string url, std::string windowTitle);
    // Destroys the hidden browser window if it was made; the last call on the component.
    void CloseSource();
};

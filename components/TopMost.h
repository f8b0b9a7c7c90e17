#pragma once
#include <QObject>

class QWidget;

// Keeps the form that owns it above ordinary windows while `TopMost` is on.
class TTopMost : public QObject {
    Q_OBJECT
public:
    explicit TTopMost(QWidget* ownerForm);

    bool TopMost() const { return topMost_; }
    void setTopMost(bool value); // an equal value does nothing
    void ApplyTopMost();

private:
    bool topMost_ = true;
    QWidget* ownerWindow_; // taken once, at creation
};

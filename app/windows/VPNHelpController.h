#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class VPNHelpController;
}

class QLabel;

// The content of help bubbles: a view from the form "VPNHelpController" with one multi-line
// label, `textLabel`, that shows the help text. The view has no parent until it is placed
// (a popup bubble takes it over); the controller deletes it only while it was never placed.
class VPNHelpController : public QObject
{
    Q_OBJECT

public:
    explicit VPNHelpController(QObject* parent = nullptr);
    ~VPNHelpController() override;

    [[nodiscard]] QWidget* view() const { return m_view; }

    QLabel* textLabel = nullptr;

private:
    std::unique_ptr<Ui::VPNHelpController> m_ui;
    QPointer<QWidget> m_view;
};

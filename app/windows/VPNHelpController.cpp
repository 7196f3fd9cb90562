/*
 * Builds the help bubble's view from its form, applies its interface texts and exposes the label.
 */
#include "app/windows/VPNHelpController.h"
#include "app/views/InterfaceTexts.h"

#include "ui_VPNHelpController.h"

#include <QLabel>

VPNHelpController::VPNHelpController(QObject* parent)
    : QObject(parent), m_ui(std::make_unique<Ui::VPNHelpController>()), m_view(new QWidget)
{
    m_ui->setupUi(m_view);
    InterfaceTexts::apply(m_view, QStringLiteral("VPNHelpController"));
    textLabel = m_ui->textLabel;
}

VPNHelpController::~VPNHelpController()
{
    // The QPointer is null if the view was deleted elsewhere; a parented view belongs to its
    // parent.
    if (m_view && !m_view->parent())
        delete m_view;
}

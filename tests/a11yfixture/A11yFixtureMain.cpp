// A window with one widget of each kind the snapshot must recognise: a button, a labelled field,
// a password field holding a known secret, a list and a label showing an e-mail address.
// Options: --caption TEXT, --items N (list rows, default 5), --rect X,Y,W,H.
// Prints "ready <pid>" on standard output once the window is shown.
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    QWidget window;
    window.setWindowTitle(option(args, QStringLiteral("--caption"), QStringLiteral("Fixture Window")));
    auto* layout = new QVBoxLayout(&window);

    auto* button = new QPushButton(QStringLiteral("Save Changes"));
    layout->addWidget(button);

    auto* form = new QFormLayout;
    auto* name = new QLineEdit(QStringLiteral("Ada Lovelace"));
    name->setObjectName(QStringLiteral("nameField"));
    form->addRow(QStringLiteral("Name"), name);
    auto* password = new QLineEdit(QStringLiteral("hunter2-Secret-42"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), password);
    layout->addLayout(form);

    auto* list = new QListWidget;
    const int items = option(args, QStringLiteral("--items"), QStringLiteral("5")).toInt();
    for (int i = 0; i < items; ++i)
        list->addItem(QStringLiteral("Row %1").arg(i + 1));
    list->setMinimumHeight(120);
    layout->addWidget(list);

    auto* contact = new QLabel(QStringLiteral("Contact: jane.doe@example.com"));
    layout->addWidget(contact);

    const QStringList geometry = option(args, QStringLiteral("--rect"), QStringLiteral("100,100,420,360")).split(u',');
    if (geometry.size() == 4)
        window.setGeometry(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
    window.show();

    QTimer::singleShot(0, [] {
        QTextStream(stdout) << "ready " << QCoreApplication::applicationPid() << Qt::endl;
    });
    return app.exec();
}

#pragma once
// The kennel's address book: a list of contacts that every member reads and
// managers change, and each contact's page with its log of what was done
// with or for the contact.

#include "core/doc.h"
#include "core/ui/crud_screen.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The editor's fields of a contact, in their order.
std::vector<FieldSpec> contactFields();

class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactsScreen(DogRepository& repo, QWidget* parent = nullptr);
    CrudScreen* crud() const { return _crud; }

private:
    CrudScreen* _crud = nullptr;
};

class ContactDetailScreen : public QWidget {
    Q_OBJECT
public:
    ContactDetailScreen(DogRepository& repo, std::string id, QWidget* parent = nullptr);

    // The contact's name; empty once the repository no longer holds it.
    QString titleText() const;
    void rebuild();
    // The log dialog; completes when it has closed.
    QCoro::Task<> _addLog();
    // Asks, then removes the contact and closes the page.
    QCoro::Task<> _remove();

signals:
    void titleChanged(const QString& title);

private:
    QWidget* _content(const Doc& contact);
    QWidget* _logCard(const Doc& entry, bool manager);
    QCoro::Task<> _edit();

    DogRepository& _repo;
    std::string _id;
    QScrollArea* _scroll = nullptr;
    QString _title;
};

// Pushes the contact's page with a title bar that follows its name.
void openContact(QWidget* context, DogRepository& repo, const std::string& id);

}  // namespace zelvori::screens

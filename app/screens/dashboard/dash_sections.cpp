#include "screens/dashboard/dash_sections.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/dog_repository.h"

namespace zelvori::screens {

namespace {

// The frame of each section: id, icon, title, colour and empty text. The
// rows and counts are not built yet, so every section shows its empty text.

SectionSpec dayPlanSection(const DashContext& ctx) {
    const auto& c = ZelvColors::of(ctx.page);
    const bool today = ctx.snap.offset == 0;
    SectionSpec s;
    s.id = "dayplan";
    s.icon = "event";
    s.title = today ? zelvori::tr("dash.today_plan", "Tagesplan heute") : zelvori::tr("dash.day", "Tag") + QLatin1Char(' ') + qs(ctx.snap.days.shownLabel);
    s.colour = c.accent;
    s.emptyText = today ? QStringLiteral("Heute steht nichts an.") : zelvori::tr("dash.no_events", "Keine Einträge an diesem Tag.");
    return s;
}

SectionSpec handoverSection(const DashContext& ctx) {
    SectionSpec s;
    s.id = "handover";
    s.icon = "swap";
    s.title = zelvori::tr("nav.handover", "Übergabe");
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.handover_none", "Keine Übergabe-Notizen.");
    return s;
}

SectionSpec tasksSection(const DashContext& ctx) {
    SectionSpec s;
    s.id = "tasks";
    s.icon = "checklist";
    s.title = isManager(ctx.snap.role) ? zelvori::tr("dog.open_tasks", "Offene Aufgaben") : zelvori::tr("wk.s.tasks", "Meine Aufgaben");
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.empty_tasks", "Keine offenen Aufgaben.");
    return s;
}

SectionSpec eventsSection(const DashContext& ctx) {
    SectionSpec s;
    s.id = "events";
    s.icon = "date_range";
    s.title = zelvori::tr("dash.next7", "Nächste 7 Tage");
    s.colour = ZelvColors::of(ctx.page).accent2;
    s.emptyText = zelvori::tr("dash.next7_none", "Keine weiteren Termine in den nächsten 7 Tagen.");
    return s;
}

SectionSpec dogsSection(const DashContext&) {
    SectionSpec s;
    s.id = "dogs";
    s.icon = "pets";
    s.title = zelvori::tr("dash.dogs_action", "Hunde mit Handlungsbedarf");
    s.colour = QColor::fromRgba(kYellow);
    s.emptyText = zelvori::tr("dash.empty_dogs_ok", "Alle aktiven Hunde sind einsatzbereit.");
    return s;
}

SectionSpec equipmentSection(const DashContext& ctx) {
    SectionSpec s;
    s.id = "equipment";
    s.icon = "inventory";
    s.title = zelvori::tr("dash.equip_problem", "Equipment mit Problem");
    s.colour = QColor::fromRgba(kYellow);
    const int all = static_cast<int>(ctx.repo.collection("equipment").size());
    s.emptyText = zelvori::tr("dash.empty_eq_ok", "Alles Equipment ist einsatzbereit ({n} Einträge).", Doc{{"n", all}});
    return s;
}

SectionSpec stockSection(const DashContext&) {
    SectionSpec s;
    s.id = "stock";
    s.icon = "warehouse";
    s.title = zelvori::tr("stock.dash", "Kritische Bestände");
    s.colour = QColor::fromRgba(kYellow);
    s.emptyText = zelvori::tr("stock.dash_ok", "Alle Bestände sind ausreichend.");
    return s;
}

SectionSpec messagesSection(const DashContext&) {
    SectionSpec s;
    s.id = "messages";
    s.icon = "chat";
    s.title = zelvori::tr("nav.messages", "Nachrichten");
    s.colour = QColor::fromRgba(kYellow);
    s.emptyText = zelvori::tr("dash.empty_msgs", "Keine neuen Nachrichten.");
    return s;
}

}  // namespace

std::vector<SectionSpec> workSections(const DashContext& ctx) {
    // The preparation section joins for field roles once it has plans to show.
    return {dayPlanSection(ctx), handoverSection(ctx), tasksSection(ctx), eventsSection(ctx)};
}

std::vector<SectionSpec> kennelSections(const DashContext& ctx) {
    const Role role = ctx.snap.role;
    std::vector<SectionSpec> out;
    out.push_back(dogsSection(ctx));
    // Females in heat join here once any is in heat.
    if (isManager(role) || isField(role)) out.push_back(equipmentSection(ctx));
    if (isManager(role) || isField(role) || role == Role::vet) out.push_back(stockSection(ctx));
    out.push_back(messagesSection(ctx));
    return out;
}

}  // namespace zelvori::screens

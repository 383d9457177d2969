#pragma once

#include "app/model/json.h"
#include "app/store/workspacestate.h"
#include "app/ui/uistate.h"

#include <QStringView>

#include <utility>

namespace Kasumiba {

struct PreviewFaults;

// The names by which drivers spell the states' enums, both in answers and in call arguments.
inline constexpr std::pair<QStringView, Selection::Kind> SELECTION_KINDS[] = {
    {u"none", Selection::Kind::None},
    {u"card", Selection::Kind::Card},
    {u"conn", Selection::Kind::Conn},
    {u"lane", Selection::Kind::Lane},
};
inline constexpr std::pair<QStringView, NoticeTone> NOTICE_TONES[] = {
    {u"success", NoticeTone::Success},
    {u"danger", NoticeTone::Danger},
    {u"info", NoticeTone::Info},
};
inline constexpr std::pair<QStringView, PopoverRequest::Kind> POPOVER_KINDS[] = {
    {u"none", PopoverRequest::Kind::None},     {u"card", PopoverRequest::Kind::Card},
    {u"tag", PopoverRequest::Kind::Tag},       {u"conn", PopoverRequest::Kind::Conn},
    {u"lane", PopoverRequest::Kind::Lane},     {u"help", PopoverRequest::Kind::Help},
    {u"file", PopoverRequest::Kind::File},     {u"light", PopoverRequest::Kind::Light},
    {u"filter", PopoverRequest::Kind::Filter},
};
inline constexpr std::pair<QStringView, PopoverRequest::Focus> POPOVER_FOCUSES[] = {
    {u"title", PopoverRequest::Focus::Title},
    {u"tags", PopoverRequest::Focus::Tags},
};
inline constexpr std::pair<QStringView, DialogRequest::Kind> DIALOG_KINDS[] = {
    {u"closeTab", DialogRequest::Kind::CloseTab},
    {u"quit", DialogRequest::Kind::Quit},
};
inline constexpr std::pair<QStringView, CardTextField> TEXT_FIELDS[] = {
    {u"title", CardTextField::Title},
    {u"body", CardTextField::Body},
};

// The states as drivers read them: the workspace with every tab's document in its file form,
// the interface store, and the preview's faults.
Json stateJson(const WorkspaceState &state);
Json uiJson(const UiState &state);
Json faultsJson(const PreviewFaults &faults);

} // namespace Kasumiba

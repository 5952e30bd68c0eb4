#include "cli_shell_i.h"

#include <core/check.h>

#include <cstdio>
#include <cstring>

struct CliShellCompletions {
    CliRegistry* registries[2];
    CliShell* shell;
    CliShellLine* line;
    std::vector<std::string> variants;
    size_t selected;
    bool is_displaying;
};

namespace {

constexpr size_t kColumns = 3;
constexpr size_t kColumnWidth = 30;

void flush() {
    fflush(stdout);
}

CliShellCompletionSegment segment(CliShellCompletions* completions) {
    const TekoString* text = cli_shell_line_get_selected(completions->line);
    const char* chars = teko_string_get_cstr(text);
    size_t cursor = cli_shell_line_get_line_position(completions->line);
    if(cursor > teko_string_size(text)) cursor = teko_string_size(text);
    size_t start = 0;
    while(start < cursor && chars[start] == ' ') start++;
    for(size_t i = start; i < cursor; i++) {
        if(chars[i] == ' ') return {CliShellCompletionSegmentTypeArguments, start, 0};
    }
    return {CliShellCompletionSegmentTypeCommand, start, cursor - start};
}

struct Collect {
    std::vector<std::string>* variants;
    std::string prefix;
};

void collect(const char* name, const CliRegistryCommand*, void* context) {
    auto* collect = static_cast<Collect*>(context);
    if(strncmp(name, collect->prefix.c_str(), collect->prefix.size()) == 0) collect->variants->push_back(name);
}

void fill_variants(CliShellCompletions* completions) {
    completions->variants.clear();
    completions->selected = 0;
    const CliShellCompletionSegment seg = segment(completions);
    if(seg.type != CliShellCompletionSegmentTypeCommand) return;
    const TekoString* text = cli_shell_line_get_selected(completions->line);
    Collect context = {&completions->variants, std::string(teko_string_get_cstr(text) + seg.start, seg.length)};
    for(CliRegistry* registry : completions->registries) {
        cli_registry_lock(registry);
        cli_registry_walk(registry, collect, &context);
        cli_registry_unlock(registry);
    }
}

size_t cursor_column(CliShellCompletions* completions) {
    return cli_shell_line_prompt_length(completions->line) + cli_shell_line_get_line_position(completions->line) + 1;
}

size_t end_column(CliShellCompletions* completions) {
    return cli_shell_line_prompt_length(completions->line) +
           teko_string_size(cli_shell_line_get_selected(completions->line)) + 1;
}

void full_rerender(CliShellCompletions* completions) {
    const size_t count = completions->variants.size();
    printf("\n\r");
    for(size_t i = 0; i < count; i++) {
        if(i == completions->selected) {
            printf("\e[7m%-30s\e[0m", completions->variants[i].c_str());
        } else {
            printf("%-30s", completions->variants[i].c_str());
        }
        if(i % kColumns == kColumns - 1) printf("\r\n");
    }
    if(count == 0) printf("\e[31mno completions\e[0m");
    printf("\e[0J\e[%zuA\e[%zuG", count / kColumns + 1, cursor_column(completions));
    completions->is_displaying = true;
    flush();
}

void close(CliShellCompletions* completions) {
    teko_check(completions->is_displaying);
    printf("\e[%zuG\e[0J\e[%zuG", end_column(completions), cursor_column(completions));
    completions->is_displaying = false;
    flush();
}

void select_no_close(CliShellCompletions* completions) {
    if(completions->variants.empty()) return;
    cli_shell_line_ensure_not_overwriting_history(completions->line);
    const CliShellCompletionSegment seg = segment(completions);
    const std::string& variant = completions->variants[completions->selected];
    TekoString* text = cli_shell_line_get_selected(completions->line);
    teko_string_replace_at(text, seg.start, seg.length, variant.c_str());
    printf("\e[%zuG%s\e[0K", cli_shell_line_prompt_length(completions->line) + 1, teko_string_get_cstr(text));
    size_t position = cli_shell_line_get_line_position(completions->line);
    if(variant.size() >= seg.length) {
        position += variant.size() - seg.length;
    } else {
        const size_t back = seg.length - variant.size();
        position = position > back ? position - back : 0;
    }
    cli_shell_line_set_line_position(completions->line, position);
    // Writing the line left the terminal's cursor at its end; put it back when the completion was inside.
    if(position < teko_string_size(text)) printf("\e[%zuG", cursor_column(completions));
    flush();
}

size_t rows_of(size_t count, size_t column) {
    return count / kColumns + (column < count % kColumns ? 1 : 0);
}

size_t used_columns(size_t count) {
    return count < kColumns ? count : kColumns;
}

size_t step(CliShellCompletions* completions, CliShellCompletionsAction action) {
    const size_t count = completions->variants.size();
    const size_t old = completions->selected;
    const size_t column = old % kColumns;
    const size_t row = old / kColumns;
    switch(action) {
    case CliShellCompletionsActionLeft:
        return old == 0 ? count - 1 : old - 1;
    case CliShellCompletionsActionRight:
        return old + 1 >= count ? 0 : old + 1;
    case CliShellCompletionsActionUp: {
        if(row > 0) return old - kColumns;
        const size_t previous = column == 0 ? used_columns(count) - 1 : column - 1;
        return (rows_of(count, previous) - 1) * kColumns + previous;
    }
    case CliShellCompletionsActionDown: {
        if(row + 1 < rows_of(count, column)) return old + kColumns;
        const size_t next = column + 1 >= used_columns(count) ? 0 : column + 1;
        return next;
    }
    default:
        teko_crash("not a move");
    }
}

void move(CliShellCompletions* completions, CliShellCompletionsAction action) {
    // An empty list has nothing to select; a step would wrap below zero.
    if(completions->variants.empty()) return;
    const size_t old = completions->selected;
    const size_t now = step(completions, action);
    if(now == old) return;
    completions->selected = now;
    printf("\n\r");
    if(old >= kColumns) printf("\e[%zuB", old / kColumns);
    printf("\e[%zuG%-30s", (old % kColumns) * kColumnWidth + 1, completions->variants[old].c_str());
    if(old >= kColumns) printf("\e[%zuA", old / kColumns);
    printf("\e[1G");
    if(now >= kColumns) printf("\e[%zuB", now / kColumns);
    printf("\e[%zuG\e[7m%-30s\e[0m", (now % kColumns) * kColumnWidth + 1, completions->variants[now].c_str());
    printf("\e[%zuA", now / kColumns + 1);
    printf("\e[%zuG", cursor_column(completions));
    flush();
}

// ---- key actions ----

CliShellCompletions* of(void* context) {
    return static_cast<CliShellCompletions*>(context);
}

bool on_other(CliKeyCombo, void* context) {
    if(of(context)->is_displaying) cli_shell_completions_render(of(context), CliShellCompletionsActionClose);
    return false;
}

bool on_cr(CliKeyCombo, void* context) {
    if(!of(context)->is_displaying) return false;
    cli_shell_completions_render(of(context), CliShellCompletionsActionSelect);
    return true;
}

bool on_move(CliKeyCombo combo, void* context) {
    if(!of(context)->is_displaying) return false;
    CliShellCompletionsAction action = CliShellCompletionsActionUp;
    if(combo.key == CliKeyDown) action = CliShellCompletionsActionDown;
    if(combo.key == CliKeyLeft) action = CliShellCompletionsActionLeft;
    if(combo.key == CliKeyRight) action = CliShellCompletionsActionRight;
    cli_shell_completions_render(of(context), action);
    return true;
}

bool on_tab(CliKeyCombo, void* context) {
    cli_shell_completions_render(of(context), of(context)->is_displaying ? CliShellCompletionsActionRight
                                                                         : CliShellCompletionsActionOpen);
    return true;
}

bool on_esc(CliKeyCombo, void* context) {
    if(!of(context)->is_displaying) return false;
    cli_shell_completions_render(of(context), CliShellCompletionsActionClose);
    return true;
}

const CliShellKeyComboRecord kRecords[] = {
    {{CliModKeyNo, CliKeyCR}, on_cr},     {{CliModKeyNo, CliKeyUp}, on_move},    {{CliModKeyNo, CliKeyDown}, on_move},
    {{CliModKeyNo, CliKeyLeft}, on_move}, {{CliModKeyNo, CliKeyRight}, on_move}, {{CliModKeyNo, CliKeyTab}, on_tab},
    {{CliModKeyNo, CliKeyEsc}, on_esc},
};

} // namespace

const CliShellKeyComboSet cli_shell_completions_key_combo_set = {on_other, sizeof(kRecords) / sizeof(kRecords[0]),
                                                                 kRecords};

CliShellCompletions* cli_shell_completions_alloc(CliRegistry** registries, CliShell* shell, CliShellLine* line) {
    auto* completions = new CliShellCompletions{};
    completions->registries[0] = registries[0];
    completions->registries[1] = registries[1];
    completions->shell = shell;
    completions->line = line;
    return completions;
}

void cli_shell_completions_free(CliShellCompletions* completions) {
    teko_check(completions);
    delete completions;
}

void cli_shell_completions_full_rerender(CliShellCompletions* completions) {
    if(completions->is_displaying) full_rerender(completions);
}

void cli_shell_completions_render(CliShellCompletions* completions, CliShellCompletionsAction action) {
    switch(action) {
    case CliShellCompletionsActionOpen:
        teko_check(!completions->is_displaying);
        cli_shell_line_ensure_not_overwriting_history(completions->line);
        fill_variants(completions);
        if(completions->variants.size() == 1) {
            select_no_close(completions);
        } else {
            full_rerender(completions);
        }
        break;
    case CliShellCompletionsActionClose:
        close(completions);
        break;
    case CliShellCompletionsActionUp:
    case CliShellCompletionsActionDown:
    case CliShellCompletionsActionLeft:
    case CliShellCompletionsActionRight:
        move(completions, action);
        break;
    case CliShellCompletionsActionSelect:
        select_no_close(completions);
        close(completions);
        break;
    case CliShellCompletionsActionSelectNoClose:
        select_no_close(completions);
        break;
    case CliShellCompletionsActionFullRerender:
        full_rerender(completions);
        break;
    }
}

// Sizes, positions, flex layout, scrolling and invalidation.
//
// A change marks its object (and the screen) dirty; the next update lays the whole screen out again from the
// styles. Screens here hold a few dozen objects, so a full pass costs less than tracking what depends on
// what.

#include "lv_private.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Turns styles into absolute screen coordinates and keeps those coordinates in step with
// scrolling. lv_obj_layout_screen walks the tree from the top: layout_children sizes an object's
// children, places them by flex or by alignment, then descends, because a child's position depends
// on its parent's final box. Coordinates from before the pass are collected on the way, and
// afterwards they decide what is redrawn and which events are sent. Scrolling skips the layout
// pass and shifts the descendants' coordinates directly, while storing the offset that the next
// pass subtracts, so both routes agree. Code that reads coordinates after a style change must call
// lv_obj_update_layout first.
void lv_obj_mark_layout_as_dirty(lv_obj_t* obj) {
    obj->layout_inv = true;
    lv_obj_t* scr = lv_obj_get_screen(obj);
    if(scr) scr->layout_inv = true;
}

static int32_t border_width(const lv_obj_t* obj) {
    return lv_obj_get_style_border_width(obj, LV_PART_MAIN);
}

// In these helpers hor picks the axis, so start means left or top and end means right or bottom.
// This lets the sizing and flex code be written once for both axes.
static int32_t pad_start(const lv_obj_t* obj, bool hor) {
    return hor ? lv_obj_get_style_pad_left(obj, LV_PART_MAIN) : lv_obj_get_style_pad_top(obj, LV_PART_MAIN);
}

static int32_t pad_end(const lv_obj_t* obj, bool hor) {
    return hor ? lv_obj_get_style_pad_right(obj, LV_PART_MAIN) : lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN);
}

static int32_t margin_start(const lv_obj_t* obj, bool hor) {
    return hor ? lv_obj_get_style_margin_left(obj, LV_PART_MAIN) : lv_obj_get_style_margin_top(obj, LV_PART_MAIN);
}

static int32_t margin_end(const lv_obj_t* obj, bool hor) {
    return hor ? lv_obj_get_style_margin_right(obj, LV_PART_MAIN) : lv_obj_get_style_margin_bottom(obj, LV_PART_MAIN);
}

static int32_t size_style(const lv_obj_t* obj, bool hor) {
    return hor ? lv_obj_get_style_width(obj, LV_PART_MAIN) : lv_obj_get_style_height(obj, LV_PART_MAIN);
}

static bool is_flex(const lv_obj_t* obj) {
    return lv_obj_get_style_layout(obj, LV_PART_MAIN) == LV_LAYOUT_FLEX;
}

// Tells whether the parent's flex layout places this child. Children for which this is false, such
// as floating ones in a flex parent, are placed by layout_children from their align, x and y
// styles instead.
bool lv_obj_is_layout_positioned(const lv_obj_t* obj) {
    if(lv_obj_has_flag_any(obj, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) {
        return false;
    }
    return obj->parent && is_flex(obj->parent);
}

/** A percentage of `base`, or the pixels themselves. */
static int32_t pct_of(int32_t v, int32_t base) {
    // Integer division drops the fraction: 50% of 201 is 10050 / 100 = 100.
    if(LV_COORD_IS_PCT(v)) return base * LV_COORD_GET_PCT(v) / 100;
    return v;
}

// Declared ahead because resolve_size and content_size call each other: a content-sized object
// measures its children, which may be content-sized themselves.
static int32_t content_size(lv_obj_t* obj, bool hor);

/** The object's size on one axis, from its styles, against the parent's content size (unknown: -1). */
static int32_t resolve_size(lv_obj_t* obj, bool hor, int32_t parent_content) {
    const int32_t v = size_style(obj, hor);
    // With an unknown parent size a percentage minimum becomes 0, so it sets no lower limit.
    const int32_t base = parent_content < 0 ? 0 : parent_content;
    int32_t size;
    if(v == LV_SIZE_CONTENT) size = content_size(obj, hor);
    else if(LV_COORD_IS_PCT(v)) size = parent_content < 0 ? 0 : pct_of(v, base);
    else size = v;
    const int32_t min_v =
        hor ? lv_obj_get_style_min_width(obj, LV_PART_MAIN) : lv_obj_get_style_min_height(obj, LV_PART_MAIN);
    const int32_t max_v =
        hor ? lv_obj_get_style_max_width(obj, LV_PART_MAIN) : lv_obj_get_style_max_height(obj, LV_PART_MAIN);
    // A percentage maximum of an unknown size must not limit anything. Resolving it against 0
    // would squash the object to nothing while its parent is being measured.
    const int32_t max_px = LV_COORD_IS_PCT(max_v) ? (parent_content < 0 ? LV_COORD_MAX : pct_of(max_v, base)) : max_v;
    const int32_t min_px = LV_COORD_IS_PCT(min_v) ? pct_of(min_v, base) : min_v;
    // The minimum is applied last and so wins when the limits cross: a size of 100 with maximum 50
    // and minimum 80 becomes 80.
    if(size > max_px) size = max_px;
    if(size < min_px) size = min_px;
    return size < 0 ? 0 : size;
}

static bool is_size_content(const lv_obj_t* obj, bool hor) {
    // Screens take the display whatever their style says, so percentages of them count.
    if(!obj->parent) return false;
    // layout_children uses this to pass -1 as the parent size, the same value content_size passes
    // while measuring. Without it a percentage child would be measured as 0 but laid out against a
    // size that was itself derived from the children.
    return size_style(obj, hor) == LV_SIZE_CONTENT;
}

// What is left of size for children once both paddings and the border on both sides are taken off.
// Clamping to 0 matters beyond tidiness, since resolve_size reads a negative parent size as
// unknown: 10 pixels with paddings of 8 and 8 gives 0, not -6.
static int32_t own_content_space(lv_obj_t* obj, bool hor, int32_t size) {
    const int32_t v = size - pad_start(obj, hor) - pad_end(obj, hor) - 2 * border_width(obj);
    return v < 0 ? 0 : v;
}

// Tells whether the alignment measures from the left edge (hor) or the top edge. The axes can
// differ: LV_ALIGN_TOP_MID starts at the top but is centred horizontally, so only its y offset
// pushes the content size outwards.
static bool align_is_start(lv_align_t align, bool hor) {
    switch(align) {
    case LV_ALIGN_DEFAULT:
    case LV_ALIGN_TOP_LEFT:
        return true;
    case LV_ALIGN_TOP_MID:
    case LV_ALIGN_TOP_RIGHT:
        return !hor;
    case LV_ALIGN_BOTTOM_LEFT:
    case LV_ALIGN_LEFT_MID:
        return hor;
    default:
        return false;
    }
}

/** How large the children (or the object's own content) make an object, paddings and border included. */
static int32_t content_size(lv_obj_t* obj, bool hor) {
    int32_t extent = 0;
    const bool flex = is_flex(obj);
    const lv_flex_flow_t flow = lv_obj_get_style_flex_flow(obj, LV_PART_MAIN);
    // Without the column bit the main axis is horizontal. Measuring the height of a column gives
    // false == false, which is true, so the heights are added up; measuring its width takes the
    // largest child.
    const bool main_axis = flex && (((flow & _LV_FLEX_COLUMN) == 0) == hor);
    const int32_t gap =
        hor ? lv_obj_get_style_pad_column(obj, LV_PART_MAIN) : lv_obj_get_style_pad_row(obj, LV_PART_MAIN);
    int32_t n = 0;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        // Children with LV_OBJ_FLAG_IGNORE_LAYOUT are not skipped here: they still count towards
        // the size, through the alignment branch below.
        if(lv_obj_has_flag_any(child, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        // The size being computed is not known yet, hence -1. Percentage children contribute 0
        // before their own minimum is applied, which breaks the circle between parent and child.
        const int32_t s = resolve_size(child, hor, -1);
        if(flex && lv_obj_is_layout_positioned(child)) {
            const int32_t with_margins = s + margin_start(child, hor) + margin_end(child, hor);
            if(main_axis) {
                // The gap goes before each item but the first, so three items of 20 with a gap of
                // 5 measure 20 + 25 + 25 = 70.
                extent += with_margins + (n ? gap : 0);
                n++;
            } else {
                extent = lv_max(extent, with_margins);
            }
        } else {
            const lv_align_t align = lv_obj_get_style_align(child, LV_PART_MAIN);
            int32_t reach = s;
            if(align_is_start(align, hor)) {
                const int32_t pos =
                    hor ? lv_obj_get_style_x(child, LV_PART_MAIN) : lv_obj_get_style_y(child, LV_PART_MAIN);
                // A percentage offset would depend on the very size being measured, so it is left
                // out. A pixel offset counts: a child 30 wide at x 10 reaches 40.
                if(!LV_COORD_IS_PCT(pos)) reach += pos;
            }
            extent = lv_max(extent, reach);
        }
    }
    lv_point_t self = {0, 0};
    // The handler reports the size of content drawn by the object itself through this point. If
    // none fills it in, it stays 0 and the children alone decide.
    lv_obj_send_event(obj, LV_EVENT_GET_SELF_SIZE, &self);
    extent = lv_max(extent, hor ? self.x : self.y);
    return extent + pad_start(obj, hor) + pad_end(obj, hor) + 2 * border_width(obj);
}

// Areas include their last pixel, so 10 pixels starting at 5 end at 14. A size of 0 puts x2 one
// below x1, which lv_obj_invalidate takes as empty.
static void set_size_keep_pos(lv_obj_t* obj, int32_t w, int32_t h) {
    obj->coords.x2 = obj->coords.x1 + w - 1;
    obj->coords.y2 = obj->coords.y1 + h - 1;
}

static void set_pos_keep_size(lv_obj_t* obj, int32_t x, int32_t y) {
    const int32_t w = lv_area_get_width(&obj->coords), h = lv_area_get_height(&obj->coords);
    lv_area_set(&obj->coords, x, y, x + w - 1, y + h - 1);
}

// A working copy of a child's size, turned so that main runs along the flow. Growing changes main
// here, and the child's coords are written once at the end of flex_layout.
struct FlexItem {
    lv_obj_t* obj;
    int32_t main, cross; // sizes
};

// Returns where the first item starts and puts the additional space between items in extra_gap. It
// serves both items within a track and tracks within the object. With 60 free and 3 items, evenly
// gives start 15 and gap 15, around gives 10 and 20, between gives 0 and 30. When the content
// overflows, end and centre return a negative start, while the distributing modes fall back to 0.
static int32_t place_start(lv_flex_align_t place, int32_t free_space, int32_t n, int32_t* extra_gap) {
    *extra_gap = 0;
    switch(place) {
    case LV_FLEX_ALIGN_END:
        return free_space;
    case LV_FLEX_ALIGN_CENTER:
        return free_space / 2;
    case LV_FLEX_ALIGN_SPACE_EVENLY:
        if(free_space <= 0) return 0;
        *extra_gap = free_space / (n + 1);
        return *extra_gap;
    case LV_FLEX_ALIGN_SPACE_AROUND:
        // The n check prevents a division by zero: a wrapping flex object without items still asks
        // for the placement of 0 tracks.
        if(free_space <= 0 || n == 0) return 0;
        *extra_gap = free_space / n;
        return *extra_gap / 2;
    case LV_FLEX_ALIGN_SPACE_BETWEEN:
        // A single item has no neighbour to be spaced from, and n - 1 would be a zero divisor.
        if(free_space <= 0 || n < 2) return 0;
        *extra_gap = free_space / (n - 1);
        return 0;
    default:
        return 0;
    }
}

// Places the flex children inside a content box of cw by ch whose origin, ox and oy, already has
// the scroll offset subtracted. The children's coords must hold their resolved sizes beforehand,
// as layout_children arranges. The order is fixed: split into tracks, grow the items, measure the
// tracks, then place, since each step needs the sizes from the one before.
static void flex_layout(lv_obj_t* obj, int32_t cw, int32_t ch, int32_t ox, int32_t oy) {
    const lv_flex_flow_t flow = lv_obj_get_style_flex_flow(obj, LV_PART_MAIN);
    const bool row = (flow & _LV_FLEX_COLUMN) == 0;
    const bool wrap = (flow & _LV_FLEX_WRAP) != 0;
    const bool reverse = (flow & _LV_FLEX_REVERSE) != 0;
    const int32_t main_space = row ? cw : ch;
    const int32_t cross_space = row ? ch : cw;
    // pad_column separates neighbours in a row and pad_row separates the rows themselves. In a
    // column flow the two swap roles.
    const int32_t gap =
        row ? lv_obj_get_style_pad_column(obj, LV_PART_MAIN) : lv_obj_get_style_pad_row(obj, LV_PART_MAIN);
    const int32_t track_gap =
        row ? lv_obj_get_style_pad_row(obj, LV_PART_MAIN) : lv_obj_get_style_pad_column(obj, LV_PART_MAIN);
    const lv_flex_align_t main_place = lv_obj_get_style_flex_main_place(obj, LV_PART_MAIN);
    const lv_flex_align_t cross_place = lv_obj_get_style_flex_cross_place(obj, LV_PART_MAIN);
    const lv_flex_align_t track_place = lv_obj_get_style_flex_track_place(obj, LV_PART_MAIN);

    std::vector<FlexItem> items;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        if(!lv_obj_is_layout_positioned(child)) continue;
        const int32_t w = lv_area_get_width(&child->coords), h = lv_area_get_height(&child->coords);
        items.push_back({child, row ? w : h, row ? h : w});
    }
    // Reversing before the split means the last child opens the first track. Placement then still
    // runs from the start edge.
    if(reverse) std::reverse(items.begin(), items.end());

    // Tracks: [begin, end) ranges of items.
    std::vector<std::pair<size_t, size_t>> tracks;
    size_t begin = 0;
    int32_t used = 0;
    for(size_t i = 0; i < items.size(); i++) {
        // Growing items count here with their styled size, since they receive their share only
        // after the tracks are known.
        const int32_t m = items[i].main + margin_start(items[i].obj, row) + margin_end(items[i].obj, row);
        // The test i > begin guarantees each track at least one item, so an item wider than the
        // space gets its own track instead of leaving an empty one. With 100 of space and a gap of
        // 10, items of 40, 40 and 30 give 40, then 90, then 130, so the third starts a new track.
        const bool new_track =
            i > begin && wrap &&
            (used + gap + m > main_space || lv_obj_has_flag(items[i].obj, LV_OBJ_FLAG_FLEX_IN_NEW_TRACK));
        if(new_track) {
            tracks.push_back({begin, i});
            begin = i;
            used = 0;
        }
        used += (i > begin ? gap : 0) + m;
    }
    // The loop closes a track only when the next one opens, so the last is added here. Without
    // items no track exists and the loops below do nothing.
    if(begin < items.size()) tracks.push_back({begin, items.size()});

    std::vector<int32_t> track_cross(tracks.size(), 0);
    for(size_t t = 0; t < tracks.size(); t++) {
        // Grow: what is left on the main axis goes to the growing items by their weights.
        int32_t fixed = 0, total_grow = 0;
        for(size_t i = tracks[t].first; i < tracks[t].second; i++) {
            const uint8_t grow = lv_obj_get_style_flex_grow(items[i].obj, LV_PART_MAIN);
            // Margins and gaps are taken off for growing items too. Their own size is not, because
            // it is about to be replaced.
            fixed += margin_start(items[i].obj, row) + margin_end(items[i].obj, row) + (i > tracks[t].first ? gap : 0);
            if(grow) total_grow += grow;
            else fixed += items[i].main;
        }
        if(total_grow) {
            // If the fixed parts already overflow the track, the growing items end up with size 0
            // rather than a negative one.
            const int32_t free_space = lv_max(0, main_space - fixed);
            int32_t cum = 0;
            for(size_t i = tracks[t].first; i < tracks[t].second; i++) {
                const uint8_t grow = lv_obj_get_style_flex_grow(items[i].obj, LV_PART_MAIN);
                if(!grow) continue;
                // Each share is the difference of two running totals, so rounding loses no pixels:
                // 100 split over weights 1, 1, 1 gives 33, 66 - 33 = 33 and 100 - 66 = 34. The
                // 64-bit product keeps large spaces from overflowing.
                items[i].main =
                    int32_t(int64_t(free_space) * (cum + grow) / total_grow - int64_t(free_space) * cum / total_grow);
                cum += grow;
                // Records that the layout, not the style, decided this size. layout_children
                // clears both flags before each layout.
                if(row) items[i].obj->w_layout = true;
                else items[i].obj->h_layout = true;
            }
        }
        int32_t tc = 0;
        for(size_t i = tracks[t].first; i < tracks[t].second; i++) {
            tc = lv_max(tc, items[i].cross + margin_start(items[i].obj, !row) + margin_end(items[i].obj, !row));
        }
        // A wrapped track is as thick as its largest item. Without wrapping the one track takes
        // the whole cross space, so that cross_place aligns items against the object itself.
        track_cross[t] = wrap ? tc : cross_space;
    }

    int32_t cross_total = 0;
    for(size_t t = 0; t < tracks.size(); t++) cross_total += track_cross[t] + (t ? track_gap : 0);
    int32_t track_extra = 0;
    // With 100 of cross space and two tracks of 30 with a gap of 10, 30 is left over, so centring
    // starts the first track at 15.
    int32_t cross_pos =
        wrap ? place_start(track_place, cross_space - cross_total, int32_t(tracks.size()), &track_extra) : 0;

    for(size_t t = 0; t < tracks.size(); t++) {
        int32_t used_main = 0;
        for(size_t i = tracks[t].first; i < tracks[t].second; i++) {
            // Summed anew because growing has changed the sizes. When growing items take up all
            // the free space, nothing remains and main_place has no visible effect.
            used_main += items[i].main + margin_start(items[i].obj, row) + margin_end(items[i].obj, row) +
                         (i > tracks[t].first ? gap : 0);
        }
        const int32_t n = int32_t(tracks[t].second - tracks[t].first);
        int32_t extra = 0;
        int32_t main_pos = place_start(main_place, main_space - used_main, n, &extra);
        for(size_t i = tracks[t].first; i < tracks[t].second; i++) {
            lv_obj_t* child = items[i].obj;
            main_pos += margin_start(child, row);
            const int32_t item_cross = items[i].cross + margin_start(child, !row) + margin_end(child, !row);
            int32_t c = 0;
            // Other values of cross_place leave c at 0, the start edge. Centring an item of 20
            // with margins 4 and 6 in a track of 50 gives (50 - 30) / 2 = 10, and the start margin
            // then moves it to 14.
            if(cross_place == LV_FLEX_ALIGN_END) c = track_cross[t] - item_cross;
            else if(cross_place == LV_FLEX_ALIGN_CENTER) c = (track_cross[t] - item_cross) / 2;
            c += margin_start(child, !row);
            const int32_t x = row ? ox + main_pos : ox + cross_pos + c;
            const int32_t y = row ? oy + cross_pos + c : oy + main_pos;
            const int32_t w = row ? items[i].main : items[i].cross;
            const int32_t h = row ? items[i].cross : items[i].main;
            lv_area_set(&child->coords, x, y, x + w - 1, y + h - 1);
            main_pos += items[i].main + margin_end(child, row) + gap + extra;
        }
        cross_pos += track_cross[t] + track_gap + track_extra;
    }
}

// Finds the top-left corner of a w by h box aligned in a cw by ch box, relative to that box. A box
// larger than its container gets a negative offset: 120 centred in 100 starts at -10. Alignments
// not listed, including the default one, use the top-left corner.
static void align_point(lv_align_t align, int32_t cw, int32_t ch, int32_t w, int32_t h, int32_t* x, int32_t* y) {
    switch(align) {
    case LV_ALIGN_TOP_MID:
        *x = (cw - w) / 2, *y = 0;
        break;
    case LV_ALIGN_TOP_RIGHT:
        *x = cw - w, *y = 0;
        break;
    case LV_ALIGN_BOTTOM_LEFT:
        *x = 0, *y = ch - h;
        break;
    case LV_ALIGN_BOTTOM_MID:
        *x = (cw - w) / 2, *y = ch - h;
        break;
    case LV_ALIGN_BOTTOM_RIGHT:
        *x = cw - w, *y = ch - h;
        break;
    case LV_ALIGN_LEFT_MID:
        *x = 0, *y = (ch - h) / 2;
        break;
    case LV_ALIGN_RIGHT_MID:
        *x = cw - w, *y = (ch - h) / 2;
        break;
    case LV_ALIGN_CENTER:
        *x = (cw - w) / 2, *y = (ch - h) / 2;
        break;
    default:
        *x = 0, *y = 0;
        break;
    }
}

// An entry collected during a pass. With layout false it holds the object's area from before the
// pass; with layout true it stands for a flex object that is due an LV_EVENT_LAYOUT_CHANGED, and
// old is not used.
struct Changed {
    lv_obj_t* obj;
    lv_area_t old;
    bool layout;
};

// Sizes and places the children of obj, whose own coords must already be final, then recurses. Old
// areas are appended to changes and no drawing or notification happens here.
static void layout_children(lv_obj_t* obj, std::vector<Changed>& changes) {
    const int32_t bw = border_width(obj);
    const int32_t cw = own_content_space(obj, true, lv_area_get_width(&obj->coords));
    const int32_t ch = own_content_space(obj, false, lv_area_get_height(&obj->coords));
    const int32_t cx = obj->coords.x1 + bw + pad_start(obj, true);
    const int32_t cy = obj->coords.y1 + bw + pad_start(obj, false);
    const bool flex = is_flex(obj);
    // A flex object that was marked dirty itself reports a layout change even if no child ends up
    // moving.
    bool moved = obj->layout_inv;
    obj->layout_inv = false;

    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        // Has to come before the first write to the child's coords, or the comparisons would find
        // no change.
        changes.push_back({child, child->coords, false});
        child->w_layout = child->h_layout = false;
        const int32_t w = resolve_size(child, true, is_size_content(obj, true) ? -1 : cw);
        const int32_t h = resolve_size(child, false, is_size_content(obj, false) ? -1 : ch);
        set_size_keep_pos(child, w, h);
    }
    // All children are sized by now, which flex_layout relies on when it splits tracks and shares
    // out space.
    if(flex) flex_layout(obj, cw, ch, cx - obj->scroll.x, cy - obj->scroll.y);
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        const int32_t w = lv_area_get_width(&child->coords), h = lv_area_get_height(&child->coords);
        if(!flex || !lv_obj_is_layout_positioned(child)) {
            // Floating children do not follow the parent's scrolling, so the scroll offset is not
            // subtracted for them.
            const bool floating = lv_obj_has_flag(child, LV_OBJ_FLAG_FLOATING);
            int32_t x, y;
            align_point(lv_obj_get_style_align(child, LV_PART_MAIN), cw, ch, w, h, &x, &y);
            x += pct_of(lv_obj_get_style_x(child, LV_PART_MAIN), cw);
            y += pct_of(lv_obj_get_style_y(child, LV_PART_MAIN), ch);
            if(!floating) {
                x -= obj->scroll.x;
                y -= obj->scroll.y;
            }
            set_pos_keep_size(child, cx + x, cy + y);
        }
        // Translation is applied after placement, so it shifts the child without affecting its
        // siblings. Percentages refer to the child's own size, including any growth: 50% of a
        // 40-pixel child moves it by 20.
        const int32_t tx = pct_of(lv_obj_get_style_translate_x(child, LV_PART_MAIN), w);
        const int32_t ty = pct_of(lv_obj_get_style_translate_y(child, LV_PART_MAIN), h);
        lv_area_move(&child->coords, tx, ty);
    }
    // This loop's entries are the last child_cnt ones in the list. That holds only until something
    // else is appended, so the check must stay ahead of the push and the recursion below.
    const size_t first = changes.size() - obj->child_cnt;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        const Changed& c = changes[first + i];
        if(std::memcmp(&c.old, &c.obj->coords, sizeof(lv_area_t)) != 0) moved = true;
    }
    if(flex && moved) changes.push_back({obj, obj->coords, true});
    // Recursion waits until every child here is final, because a child's area is the frame for its
    // own children.
    for(uint32_t i = 0; i < obj->child_cnt; i++) layout_children(obj->children[i], changes);
}

// Runs layout passes on a whole screen until it is no longer dirty, up to four times. Handlers are
// called only after all areas have been compared, so nothing they do can disturb the list being
// examined.
void lv_obj_layout_screen(lv_obj_t* scr) {
    // Events sent after a pass may change styles again; a few passes settle every sane case.
    for(int pass = 0; pass < 4 && scr->layout_inv; pass++) {
        // Cleared before the work starts, so that a change made by a handler during this pass sets
        // it again and leads to another one.
        scr->layout_inv = false;
        std::vector<Changed> changes;
        layout_children(scr, changes);
        std::vector<Changed> notify;
        for(const Changed& c : changes) {
            if(c.layout) {
                notify.push_back(c);
                continue;
            }
            if(std::memcmp(&c.old, &c.obj->coords, sizeof(lv_area_t)) == 0) continue;
            lv_display_t* disp = lv_obj_get_display(c.obj);
            if(disp && lv_obj_is_visible(c.obj)) {
                // The place the object left needs redrawing as well as the one it now occupies.
                lv_display_invalidate_area(disp, &c.old);
                lv_obj_invalidate(c.obj);
            }
            // A pure move causes a redraw but no event; only a changed width or height is
            // reported.
            if(lv_area_get_width(&c.old) != lv_area_get_width(&c.obj->coords) ||
               lv_area_get_height(&c.old) != lv_area_get_height(&c.obj->coords)) {
                notify.push_back(c);
            }
        }
        // Handlers may delete objects; only the ones still in the tree hear of it.
        for(const Changed& c : notify) {
            if(!lv_obj_is_valid(c.obj)) continue;
            if(c.layout) {
                lv_obj_send_event(c.obj, LV_EVENT_LAYOUT_CHANGED, nullptr);
            } else {
                // The handler gets a modifiable pointer to the previous area, so it is given a
                // copy rather than the const list entry.
                lv_area_t old = c.old;
                lv_obj_send_event(c.obj, LV_EVENT_SIZE_CHANGED, &old);
            }
        }
    }
}

// Costs just a flag test when nothing is dirty, so callers can use it freely before reading
// coordinates.
void lv_obj_update_layout(const lv_obj_t* obj) {
    lv_obj_t* scr = lv_obj_get_screen(obj);
    if(scr && scr->layout_inv) lv_obj_layout_screen(scr);
}

// The setters here store styles, whereas the getters such as lv_obj_get_x read coords. A new
// position can therefore be read back only after a layout pass.
void lv_obj_set_pos(lv_obj_t* obj, int32_t x, int32_t y) {
    lv_obj_set_x(obj, x);
    lv_obj_set_y(obj, y);
}

void lv_obj_set_x(lv_obj_t* obj, int32_t x) {
    lv_obj_set_style_x(obj, x, LV_PART_MAIN);
}

void lv_obj_set_y(lv_obj_t* obj, int32_t y) {
    lv_obj_set_style_y(obj, y, LV_PART_MAIN);
}

void lv_obj_set_size(lv_obj_t* obj, int32_t w, int32_t h) {
    lv_obj_set_width(obj, w);
    lv_obj_set_height(obj, h);
}

void lv_obj_set_width(lv_obj_t* obj, int32_t w) {
    lv_obj_set_style_width(obj, w, LV_PART_MAIN);
}

void lv_obj_set_height(lv_obj_t* obj, int32_t h) {
    lv_obj_set_style_height(obj, h, LV_PART_MAIN);
}

void lv_obj_set_align(lv_obj_t* obj, lv_align_t align) {
    lv_obj_set_style_align(obj, align, LV_PART_MAIN);
}

// The offsets are added to the aligned position: bottom right with x_ofs -10 leaves 10 pixels to
// the right edge of the parent's content box.
void lv_obj_align(lv_obj_t* obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs) {
    lv_obj_set_style_align(obj, align, LV_PART_MAIN);
    lv_obj_set_pos(obj, x_ofs, y_ofs);
}

void lv_obj_center(lv_obj_t* obj) {
    lv_obj_align(obj, LV_ALIGN_CENTER, 0, 0);
}

// Places obj once relative to base, by working out a screen position and converting it into
// styles. It does not create a lasting link, so if base moves later, obj stays. obj needs a parent
// even when base is given.
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, int32_t x_ofs, int32_t y_ofs) {
    LV_ASSERT_NULL(obj);
    if(!base) base = obj->parent;
    LV_ASSERT_NULL(base);
    // Both areas are read below, so pending style changes must be applied first.
    lv_obj_update_layout(obj);
    const lv_area_t b = base->coords;
    const int32_t bw = lv_area_get_width(&b), bh = lv_area_get_height(&b);
    const int32_t w = lv_obj_get_width(obj), h = lv_obj_get_height(obj);
    // Starts from the base's top-left corner, and each case changes only the axis that differs.
    int32_t x = b.x1, y = b.y1;
    switch(align) {
    case LV_ALIGN_OUT_TOP_LEFT:
        y = b.y1 - h;
        break;
    case LV_ALIGN_OUT_TOP_MID:
        x = b.x1 + (bw - w) / 2, y = b.y1 - h;
        break;
    case LV_ALIGN_OUT_TOP_RIGHT:
        // The + 1 comes from areas including their last pixel: with b.x2 at 99 and w 30, x becomes
        // 70 and the right edges meet at 99.
        x = b.x2 - w + 1, y = b.y1 - h;
        break;
    case LV_ALIGN_OUT_BOTTOM_LEFT:
        y = b.y2 + 1;
        break;
    case LV_ALIGN_OUT_BOTTOM_MID:
        x = b.x1 + (bw - w) / 2, y = b.y2 + 1;
        break;
    case LV_ALIGN_OUT_BOTTOM_RIGHT:
        x = b.x2 - w + 1, y = b.y2 + 1;
        break;
    case LV_ALIGN_OUT_LEFT_TOP:
        x = b.x1 - w;
        break;
    case LV_ALIGN_OUT_LEFT_MID:
        x = b.x1 - w, y = b.y1 + (bh - h) / 2;
        break;
    case LV_ALIGN_OUT_LEFT_BOTTOM:
        x = b.x1 - w, y = b.y2 - h + 1;
        break;
    case LV_ALIGN_OUT_RIGHT_TOP:
        x = b.x2 + 1;
        break;
    case LV_ALIGN_OUT_RIGHT_MID:
        x = b.x2 + 1, y = b.y1 + (bh - h) / 2;
        break;
    case LV_ALIGN_OUT_RIGHT_BOTTOM:
        x = b.x2 + 1, y = b.y2 - h + 1;
        break;
    default: {
        int32_t ax, ay;
        // Inner alignments use the base's full box, borders and paddings included, not its content
        // box.
        align_point(align, bw, bh, w, h, &ax, &ay);
        x = b.x1 + ax, y = b.y1 + ay;
        break;
    }
    }
    x += x_ofs;
    y += y_ofs;
    // Stored as a top-left offset in the parent, so a later layout pass keeps the place.
    lv_obj_t* parent = obj->parent;
    const bool floating = lv_obj_has_flag(obj, LV_OBJ_FLAG_FLOATING);
    // The screen position of the parent's content origin, built exactly as layout_children builds
    // it. Subtracting it undoes that step, and the scroll part is left out for floating objects
    // for the same reason as there.
    const int32_t px =
        parent->coords.x1 + border_width(parent) + pad_start(parent, true) - (floating ? 0 : parent->scroll.x);
    const int32_t py =
        parent->coords.y1 + border_width(parent) + pad_start(parent, false) - (floating ? 0 : parent->scroll.y);
    // From here x and y count from the content's top-left corner. They take effect for children
    // placed by alignment; a child placed by a flex parent gets its position from flex_layout.
    lv_obj_set_style_align(obj, LV_ALIGN_TOP_LEFT, LV_PART_MAIN);
    lv_obj_set_pos(obj, x - px - lv_obj_get_style_translate_x(obj, LV_PART_MAIN),
                   y - py - lv_obj_get_style_translate_y(obj, LV_PART_MAIN));
    lv_obj_update_layout(obj);
}

void lv_obj_set_layout(lv_obj_t* obj, uint32_t layout) {
    lv_obj_set_style_layout(obj, uint16_t(layout), LV_PART_MAIN);
}

// Choosing a flow also switches the object to flex, so no separate lv_obj_set_layout call is
// needed. lv_obj_set_flex_align does the same.
void lv_obj_set_flex_flow(lv_obj_t* obj, lv_flex_flow_t flow) {
    lv_obj_set_style_flex_flow(obj, flow, LV_PART_MAIN);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, LV_PART_MAIN);
}

void lv_obj_set_flex_align(lv_obj_t* obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place) {
    lv_obj_set_style_flex_main_place(obj, main_place, LV_PART_MAIN);
    lv_obj_set_style_flex_cross_place(obj, cross_place, LV_PART_MAIN);
    lv_obj_set_style_flex_track_place(obj, track_cross_place, LV_PART_MAIN);
    lv_obj_set_style_layout(obj, LV_LAYOUT_FLEX, LV_PART_MAIN);
}

void lv_obj_set_flex_grow(lv_obj_t* obj, uint8_t grow) {
    lv_obj_set_style_flex_grow(obj, grow, LV_PART_MAIN);
    // The weight is used while the parent is laid out, so the parent has to be marked as well.
    if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
}

void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords) {
    *coords = obj->coords;
}

// Position relative to the parent's content box, with the scroll offset added back so that
// scrolling does not change the result for a child that is not floating. With the parent at 100,
// border 2, padding 8 and scroll 30, a child at 90 gives 90 - 100 - 2 - 8 + 30 = 10. A screen
// returns its absolute position.
int32_t lv_obj_get_x(const lv_obj_t* obj) {
    if(!obj->parent) return obj->coords.x1;
    const lv_obj_t* p = obj->parent;
    return obj->coords.x1 - p->coords.x1 - border_width(p) - pad_start(p, true) + p->scroll.x;
}

int32_t lv_obj_get_y(const lv_obj_t* obj) {
    if(!obj->parent) return obj->coords.y1;
    const lv_obj_t* p = obj->parent;
    return obj->coords.y1 - p->coords.y1 - border_width(p) - pad_start(p, false) + p->scroll.y;
}

int32_t lv_obj_get_width(const lv_obj_t* obj) {
    return lv_area_get_width(&obj->coords);
}

int32_t lv_obj_get_height(const lv_obj_t* obj) {
    return lv_area_get_height(&obj->coords);
}

int32_t lv_obj_get_content_width(const lv_obj_t* obj) {
    return own_content_space(const_cast<lv_obj_t*>(obj), true, lv_obj_get_width(obj));
}

int32_t lv_obj_get_content_height(const lv_obj_t* obj) {
    return own_content_space(const_cast<lv_obj_t*>(obj), false, lv_obj_get_height(obj));
}

// Unlike own_content_space this does not clamp, so the area comes out inverted, x2 below x1 - 1,
// when paddings and borders exceed the object.
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area) {
    const int32_t bw = border_width(obj);
    area->x1 = obj->coords.x1 + bw + pad_start(obj, true);
    area->y1 = obj->coords.y1 + bw + pad_start(obj, false);
    area->x2 = obj->coords.x2 - bw - pad_end(obj, true);
    area->y2 = obj->coords.y2 - bw - pad_end(obj, false);
}

bool lv_obj_refresh_self_size(lv_obj_t* obj) {
    lv_obj_mark_layout_as_dirty(obj);
    // A content-sized parent may have to change along with the object. The return value is true in
    // every case.
    if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
    return true;
}

// Checks the hidden flag on the object and all its ancestors, nothing more. Whether the screen is
// currently shown is the business of on_shown_root. A null object counts as visible.
bool lv_obj_is_visible(const lv_obj_t* obj) {
    for(; obj; obj = obj->parent) {
        if(lv_obj_has_flag(obj, LV_OBJ_FLAG_HIDDEN)) return false;
    }
    return true;
}

// How far the outline reaches beyond coords, or 0 when it is absent or too transparent. Width 3
// with pad 2 gives 5; a negative pad can pull the outline inside, hence the clamp at 0.
static int32_t ext_draw_size(const lv_obj_t* obj) {
    const int32_t ow = lv_obj_get_style_outline_width(obj, LV_PART_MAIN);
    if(ow <= 0 || lv_obj_get_style_outline_opa(obj, LV_PART_MAIN) < LV_OPA_MIN) return 0;
    return lv_max(0, ow + lv_obj_get_style_outline_pad(obj, LV_PART_MAIN));
}

// Tells whether the object belongs to the active screen or one of the display's layers, since
// objects on other screens need no redraw. disp_out is written only if the screen has a display,
// so the result must be checked before using it.
static bool on_shown_root(const lv_obj_t* obj, lv_display_t** disp_out) {
    const lv_obj_t* scr = lv_obj_get_screen(obj);
    lv_display_t* disp = scr ? scr->display : nullptr;
    if(!disp) return false;
    *disp_out = disp;
    return scr == disp->act_scr || scr == disp->top_layer || scr == disp->sys_layer || scr == disp->bottom_layer;
}

void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area) {
    lv_display_t* disp;
    if(!obj || !on_shown_root(obj, &disp) || !lv_obj_is_visible(obj)) return;
    lv_display_invalidate_area(disp, area);
}

void lv_obj_invalidate(const lv_obj_t* obj) {
    // Empty objects are dropped before the outline is added, since enlarging an empty area would
    // make it look like something to draw.
    if(!obj || obj->coords.x2 < obj->coords.x1 || obj->coords.y2 < obj->coords.y1) return;
    lv_area_t area = obj->coords;
    const int32_t ext = ext_draw_size(obj);
    area.x1 -= ext;
    area.y1 -= ext;
    area.x2 += ext;
    area.y2 += ext;
    lv_obj_invalidate_area(obj, &area);
}

// Scrolling

static void scroll_x_anim(void* var, int32_t v);
static void scroll_y_anim(void* var, int32_t v);

void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode) {
    if(obj->scrollbar_mode == mode) return;
    obj->scrollbar_mode = mode;
    lv_obj_invalidate(obj);
}

lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj) {
    return lv_scrollbar_mode_t(obj->scrollbar_mode);
}

// area_into_view honours this mask when bringing children into view. lv_obj_scroll_by does not
// consult it and moves along whichever axis it is given.
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir) {
    obj->scroll_dir = dir;
}

void lv_obj_set_scroll_snap_x(lv_obj_t* obj, lv_scroll_snap_t align) {
    obj->scroll_snap_x = align;
}

void lv_obj_set_scroll_snap_y(lv_obj_t* obj, lv_scroll_snap_t align) {
    obj->scroll_snap_y = align;
}

lv_scroll_snap_t lv_obj_get_scroll_snap_y(const lv_obj_t* obj) {
    return lv_scroll_snap_t(obj->scroll_snap_y);
}

int32_t lv_obj_get_scroll_x(const lv_obj_t* obj) {
    return obj->scroll.x;
}

int32_t lv_obj_get_scroll_y(const lv_obj_t* obj) {
    return obj->scroll.y;
}

// The scroll offset is itself the amount of content beyond the top edge. It is negative when the
// content has been pulled down past its start.
int32_t lv_obj_get_scroll_top(lv_obj_t* obj) {
    return obj->scroll.y;
}

int32_t lv_obj_get_scroll_left(lv_obj_t* obj) {
    return obj->scroll.x;
}

// How far the content extends beyond the end edge of the content box, where a negative result
// means spare room. It reads coords, so the layout must be up to date.
static int32_t scroll_end(lv_obj_t* obj, bool hor) {
    int32_t child_res = LV_COORD_MIN;
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        if(lv_obj_has_flag_any(child, LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_FLOATING)) continue;
        // Children's coords already include the scroll shift, so no scroll term is needed: with
        // the inner edge at 99, a child ending at 149 with margin 5 leaves 55 to scroll.
        child_res = lv_max(child_res, (hor ? child->coords.x2 : child->coords.y2) + margin_end(child, hor));
    }
    const int32_t bw = border_width(obj);
    const int32_t inner_end = (hor ? obj->coords.x2 : obj->coords.y2) - pad_end(obj, hor) - bw;
    // Without countable children the marker value stays as it is, since subtracting from it could
    // overflow. The self size then decides the result.
    if(child_res != LV_COORD_MIN) child_res -= inner_end;
    lv_point_t self = {0, 0};
    lv_obj_send_event(obj, LV_EVENT_GET_SELF_SIZE, &self);
    // Self-drawn content has no shifted coordinates, so the scroll offset is subtracted here:
    // content of 300 in a space of 100, scrolled by 50, leaves 150.
    const int32_t self_res = (hor ? self.x : self.y) -
                             own_content_space(obj, hor, hor ? lv_obj_get_width(obj) : lv_obj_get_height(obj)) -
                             (hor ? obj->scroll.x : obj->scroll.y);
    return lv_max(child_res, self_res);
}

int32_t lv_obj_get_scroll_bottom(lv_obj_t* obj) {
    return scroll_end(obj, false);
}

int32_t lv_obj_get_scroll_right(lv_obj_t* obj) {
    return scroll_end(obj, true);
}

void lv_obj_move_children_by(lv_obj_t* obj, int32_t dx, int32_t dy, bool ignore_floating) {
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        if(ignore_floating && lv_obj_has_flag(child, LV_OBJ_FLAG_FLOATING)) continue;
        lv_area_move(&child->coords, dx, dy);
        // Deeper floating objects move along, because they are fixed to their own parent and that
        // parent has just moved. Only direct children of the scrolled object may stay behind.
        lv_obj_move_children_by(child, dx, dy, false);
    }
}

/** Moves the content to scroll position (x, y) at once; false when a Scroll handler deleted the object. */
static bool scroll_raw(lv_obj_t* obj, int32_t x, int32_t y) {
    // Content moves against the scroll position: going from 0 to 30 shifts the children by -30.
    const int32_t dx = obj->scroll.x - x, dy = obj->scroll.y - y;
    if(!dx && !dy) return true;
    // The stored offset and the children's coords must change together. layout_children places
    // children from this offset, so a mismatch would make them jump at the next pass.
    obj->scroll.x = x;
    obj->scroll.y = y;
    lv_obj_move_children_by(obj, dx, dy, true);
    lv_obj_invalidate(obj);
    // Sent last because a handler may delete obj. After a false result callers must not touch it.
    return lv_obj_send_event(obj, LV_EVENT_SCROLL, nullptr) == LV_RESULT_OK;
}

// Changes one axis and reads the other afresh at each step, so a horizontal and a vertical
// animation can run together. The function's address also identifies the animation in lv_anim_get
// and lv_anim_delete.
static void scroll_x_anim(void* var, int32_t v) {
    lv_obj_t* obj = static_cast<lv_obj_t*>(var);
    scroll_raw(obj, v, obj->scroll.y);
}

static void scroll_y_anim(void* var, int32_t v) {
    lv_obj_t* obj = static_cast<lv_obj_t*>(var);
    scroll_raw(obj, obj->scroll.x, v);
}

static void scroll_anim_completed(lv_anim_t* a) {
    lv_obj_send_event(static_cast<lv_obj_t*>(a->var), LV_EVENT_SCROLL_END, nullptr);
}

// On a display 320 pixels wide, 96 pixels take 96 * 1000 / 320 = 300 ms, while 32 pixels would
// take 100 and are raised to 200. Without a display a length of 100 is assumed.
static uint32_t scroll_anim_time(lv_obj_t* obj, int32_t distance, bool hor) {
    lv_display_t* disp = lv_obj_get_display(obj);
    const int32_t res =
        disp ? (hor ? lv_display_get_horizontal_resolution(disp) : lv_display_get_vertical_resolution(disp)) : 100;
    // A screen's length in about a second, but never quicker than 200 ms or slower than 400 ms.
    return uint32_t(lv_clamp(std::abs(distance) * 1000 / lv_max(res, 1), 200, 400));
}

static void scroll_animated(lv_obj_t* obj, int32_t delta, bool hor) {
    lv_anim_exec_xcb_t exec = hor ? scroll_x_anim : scroll_y_anim;
    const int32_t current = hor ? obj->scroll.x : obj->scroll.y;
    lv_anim_t* running = lv_anim_get(obj, exec);
    // Builds on the end of a running animation so that repeated calls add up: at 10 on the way to
    // 50, a delta of -20 aims for 70. The movement still begins at the current position, which
    // avoids a jump.
    const int32_t target = (running ? running->end_value : current) - delta;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, exec);
    lv_anim_set_values(&a, current, target);
    lv_anim_set_duration(&a, scroll_anim_time(obj, target - current, hor));
    lv_anim_set_path_cb(&a, lv_anim_path_ease_out);
    lv_anim_set_completed_cb(&a, scroll_anim_completed);
    // The handler receives the animation before it starts and can still adjust it. A result other
    // than OK means it must not be started, as its target may be gone.
    if(lv_obj_send_event(obj, LV_EVENT_SCROLL_BEGIN, &a) != LV_RESULT_OK) return;
    lv_anim_start(&a);
}

// dx and dy are movements of the content, so positive values lower the scroll position. With
// animation each axis runs separately and sends its own begin and end events; without it one pair
// covers both.
void lv_obj_scroll_by(lv_obj_t* obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en) {
    if(dx == 0 && dy == 0) return;
    if(anim_en == LV_ANIM_ON) {
        if(dx) scroll_animated(obj, dx, true);
        // The begin handler of the horizontal scroll may have deleted the object.
        if(dy && lv_obj_is_valid(obj)) scroll_animated(obj, dy, false);
        return;
    }
    // A running animation would overwrite the new position at its next step.
    if(dx) lv_anim_delete(obj, scroll_x_anim);
    if(dy) lv_anim_delete(obj, scroll_y_anim);
    if(lv_obj_send_event(obj, LV_EVENT_SCROLL_BEGIN, nullptr) != LV_RESULT_OK) return;
    if(!scroll_raw(obj, obj->scroll.x - dx, obj->scroll.y - dy)) return;
    lv_obj_send_event(obj, LV_EVENT_SCROLL_END, nullptr);
}

// Shortens a movement so that it stays between the start and the end of the content. At 30 with 50
// left, a delta of -100 is clamped to position 80 and returns -50.
static int32_t bound(int32_t current, int32_t end_room, int32_t delta) {
    // The limits stretch to include the current position. Content already past an edge is not
    // pulled back, but it cannot go further: at -10, a delta of 5 returns 0.
    const int32_t lo = lv_min(0, current);
    const int32_t hi = lv_max(current, current + end_room);
    return current - lv_clamp(current - delta, lo, hi);
}

void lv_obj_scroll_by_bounded(lv_obj_t* obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en) {
    if(dx == 0 && dy == 0) return;
    lv_obj_update_layout(obj);
    if(dx) dx = bound(obj->scroll.x, lv_obj_get_scroll_right(obj), dx);
    if(dy) dy = bound(obj->scroll.y, lv_obj_get_scroll_bottom(obj), dy);
    lv_obj_scroll_by(obj, dx, dy, anim_en);
}

void lv_obj_scroll_to(lv_obj_t* obj, int32_t x, int32_t y, lv_anim_enable_t anim_en) {
    // Converts a target position into the content movement lv_obj_scroll_by expects: going from 20
    // to 50 passes -30.
    lv_obj_scroll_by(obj, obj->scroll.x - x, obj->scroll.y - y, anim_en);
}

void lv_obj_scroll_to_x(lv_obj_t* obj, int32_t x, lv_anim_enable_t anim_en) {
    lv_obj_scroll_by(obj, obj->scroll.x - x, 0, anim_en);
}

void lv_obj_scroll_to_y(lv_obj_t* obj, int32_t y, lv_anim_enable_t anim_en) {
    lv_obj_scroll_by(obj, 0, obj->scroll.y - y, anim_en);
}

// Returns how far the span a1 to a2 must move to fit p1 to p2 under the snap mode. Without
// snapping it moves as little as possible: 90 to 119 in a view of 0 to 99 gives -20, and a span
// already inside gives 0. Centring 120 to 139 in that view gives 50 - 130 = -80.
static int32_t into_view(int32_t a1, int32_t a2, int32_t p1, int32_t p2, lv_scroll_snap_t snap) {
    switch(snap) {
    case LV_SCROLL_SNAP_START:
        return p1 - a1;
    case LV_SCROLL_SNAP_END:
        return p2 - a2;
    case LV_SCROLL_SNAP_CENTER:
        return (p1 + (p2 - p1 + 1) / 2) - (a1 + (a2 - a1 + 1) / 2);
    default:
        if(a1 < p1) return p1 - a1;
        if(a2 > p2) return p2 - a2;
        return 0;
    }
}

/** Scrolls `parent` so `area` shows; returns how far the area moved. */
static lv_point_t area_into_view(lv_obj_t* parent, const lv_area_t* area, lv_anim_enable_t anim_en) {
    lv_point_t moved = {0, 0};
    if(!lv_obj_has_flag(parent, LV_OBJ_FLAG_SCROLLABLE)) return moved;
    lv_area_t inner;
    lv_obj_get_content_coords(parent, &inner);
    // A scroll under way moves the area further still: aim from where it will end.
    lv_point_t pending = {0, 0};
    // If the scroll is at 10 and will end at 50, 40 is pending. The area will then lie 40 further
    // left, hence the negated move below.
    if(lv_anim_t* a = lv_anim_get(parent, scroll_x_anim)) pending.x = a->end_value - parent->scroll.x;
    if(lv_anim_t* a = lv_anim_get(parent, scroll_y_anim)) pending.y = a->end_value - parent->scroll.y;
    lv_area_t target = *area;
    lv_area_move(&target, -pending.x, -pending.y);
    if(parent->scroll_dir & LV_DIR_VER) {
        moved.y = into_view(target.y1, target.y2, inner.y1, inner.y2, lv_scroll_snap_t(parent->scroll_snap_y));
    }
    if(parent->scroll_dir & LV_DIR_HOR) {
        moved.x = into_view(target.x1, target.x2, inner.x1, inner.x2, lv_scroll_snap_t(parent->scroll_snap_x));
    }
    lv_obj_scroll_by(parent, moved.x, moved.y, anim_en);
    // The caller's area does not yet include the running animation's remaining movement, so that
    // part is added to the returned distance.
    moved.x -= pending.x;
    moved.y -= pending.y;
    return moved;
}

void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    if(!obj->parent) return;
    lv_obj_update_layout(obj);
    area_into_view(obj->parent, &obj->coords, anim_en);
}

// Works from the nearest parent outwards, since each inner scroll changes where the area lies for
// the next ancestor.
void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en) {
    lv_obj_update_layout(obj);
    lv_area_t area = obj->coords;
    // An animated scroll moves the area only later; carry the move to the next ancestor ourselves.
    for(lv_obj_t* parent = obj->parent; parent; parent = parent->parent) {
        const lv_point_t moved = area_into_view(parent, &area, anim_en);
        lv_area_move(&area, moved.x, moved.y);
    }
}

// True while a scroll animation exists on either axis; a scroll done without animation does not
// count.
bool lv_obj_is_scrolling(const lv_obj_t* obj) {
    return lv_anim_get(const_cast<lv_obj_t*>(obj), scroll_x_anim) ||
           lv_anim_get(const_cast<lv_obj_t*>(obj), scroll_y_anim);
}

void lv_obj_get_scrollbar_area(lv_obj_t* obj, lv_area_t* hor, lv_area_t* ver) {
    // Both areas start out empty, with x2 below x1, so each early return below means no bar.
    lv_area_set(hor, 0, 0, -1, -1);
    lv_area_set(ver, 0, 0, -1, -1);
    const int32_t top = lv_obj_get_scroll_top(obj), bottom = lv_obj_get_scroll_bottom(obj);
    const bool can = top > 0 || bottom > 0;
    // LV_SCROLLBAR_MODE_ON shows the bar even if there is nothing to scroll; the other modes need
    // content beyond the top or bottom edge.
    if(obj->scrollbar_mode == LV_SCROLLBAR_MODE_OFF || (!can && obj->scrollbar_mode != LV_SCROLLBAR_MODE_ON)) return;
    if(obj->scrollbar_mode == LV_SCROLLBAR_MODE_ACTIVE && !lv_obj_is_scrolling(obj)) return;
    const int32_t w = lv_obj_get_style_width(obj, LV_PART_SCROLLBAR);
    if(LV_COORD_IS_SPEC(w) || w <= 0) return;
    const int32_t x2 = obj->coords.x2 - lv_obj_get_style_pad_right(obj, LV_PART_SCROLLBAR);
    const int32_t y1 = obj->coords.y1 + lv_obj_get_style_pad_top(obj, LV_PART_SCROLLBAR);
    const int32_t y2 = obj->coords.y2 - lv_obj_get_style_pad_bottom(obj, LV_PART_SCROLLBAR);
    const int32_t track = y2 - y1 + 1;
    const int32_t h = lv_obj_get_height(obj);
    // Content pulled past an edge gives a negative distance, which counts as 0 so that the thumb
    // stays within its track.
    const int32_t total = lv_max(0, top) + lv_max(0, bottom);
    // The thumb takes the share of the track that the object's height has of the whole content:
    // height 100, track 90 and 200 to scroll give 9000 / 300 = 30.
    int32_t thumb = total > 0 ? h * track / (h + total) : track;
    thumb = lv_max(thumb, lv_obj_get_style_length(obj, LV_PART_SCROLLBAR));
    // Applied after the minimum length, so a long minimum cannot make the thumb longer than its
    // track.
    thumb = lv_min(thumb, track);
    // Rounds up, so the thumb leaves the top as soon as scrolling begins, provided it has room to
    // move. With 60 pixels of travel and 200 to scroll, a position of 1 gives 259 / 200 = 1, and
    // 200 gives exactly 60, the end of the track.
    const int32_t offset = total > 0 ? (lv_max(0, top) * (track - thumb) + total - 1) / total : 0;
    lv_area_set(ver, x2 - w + 1, y1 + offset, x2, y1 + offset + thumb - 1);
}

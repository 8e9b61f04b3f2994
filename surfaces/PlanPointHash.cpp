/*
 * Finds points of a plan by position, exactly or within a tolerance, by sorting them into square
 * cells counted from an origin. An open-addressed table maps each occupied cell to the newest of
 * its entries, and the entries link on to older ones by their number in one growing array. Adding
 * and both searches go through the same cell and slot calculation. A position that gets no cell is
 * neither stored nor found.
 */
#include "surfaces/PlanPointHash.h"

#include <cmath>

#include "platform/LargeBlocks.h"

PlanPointHash::PlanPointHash(double cell, double originE, double originN)
    : m_cell(cell), m_originE(originE), m_originN(originN) {}

// Floor keeps cells equally wide across the origin: with cell 1, an offset of -0.2 falls in cell
// -1, not 0. The negated test also refuses NaN, and the bound keeps the casts within int64_t.
bool PlanPointHash::CellOf(double northing, double easting, Cell &cell) const {
  const double e = std::floor((easting - m_originE) / m_cell), n = std::floor((northing - m_originN) / m_cell);
  if (!(std::fabs(e) < 1e16 && std::fabs(n) < 1e16)) return false;
  cell = Cell{static_cast<int64_t>(e), static_cast<int64_t>(n)};
  return true;
}

size_t PlanPointHash::Home(const Cell &cell) const {
  // Every bit of both cell numbers reaches every bit of the slot.
  uint64_t x = static_cast<uint64_t>(cell.e) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cell.n);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<size_t>(x ^ (x >> 31)) & (m_cells.size() - 1);
}

// Needs a table that isn't empty, its size a power of two for the mask. The probe ends because at
// least half the slots stay free.
size_t PlanPointHash::Slot(const Cell &cell) const {
  const size_t mask = m_cells.size() - 1;
  size_t h = Home(cell);
  while (m_heads[h] != kNone && !(m_cells[h] == cell)) h = (h + 1) & mask;
  return h;
}

uint32_t PlanPointHash::Head(const Cell &cell) const { return m_cells.empty() ? kNone : m_heads[Slot(cell)]; }

void PlanPointHash::Rehash(size_t slots) {
  // The new table on large pages where it is large: its heads are all written at once, its cells
  // where slots are taken.
  decltype(m_cells) cells(slots);
  platform::AdviseLargePages(cells.data(), slots * sizeof(Cell));
  std::vector<uint32_t> heads;
  platform::ReserveLarge(heads, slots);
  heads.assign(slots, kNone);
  // Both allocations are done by now, so one that throws leaves the table unchanged. Entries stay
  // put, as heads are numbers into them.
  cells.swap(m_cells);
  heads.swap(m_heads);
  for (size_t k = 0; k < cells.size(); ++k)
    if (heads[k] != kNone) {
      const size_t slot = Slot(cells[k]);
      m_cells[slot] = cells[k];
      m_heads[slot] = heads[k];
    }
}

void PlanPointHash::Reserve(size_t points) {
  m_entries.reserve(points);
  // Room for every point in a cell of its own: 1000 points need 2002 slots, so 2048.
  size_t slots = m_cells.empty() ? 1024 : m_cells.size();
  while (slots < 2 * (points + 1) && slots < (size_t{1} << 40)) slots *= 2;
  if (slots > m_cells.size()) Rehash(slots);
}

void PlanPointHash::Prefetch(double northing, double easting) const {
  Cell cell;
  if (m_cells.empty() || !CellOf(northing, easting, cell)) return;
  // The home slot only, since probing would read the very memory being fetched.
  const size_t h = Home(cell);
  __builtin_prefetch(&m_cells[h]);
  __builtin_prefetch(&m_heads[h]);
}

void PlanPointHash::Add(uint32_t index, double northing, double easting) { AddUnless(false, index, northing, easting); }

uint32_t PlanPointHash::AddUnless(bool exact, uint32_t index, double northing, double easting) {
  Cell cell;
  if (!CellOf(northing, easting, cell)) return kNone;
  // Counts occupied cells, not points: with 512 of 1024 slots taken, the table doubles. This must
  // precede the slot search, as rehashing moves slots.
  if (2 * (m_used + 1) > m_cells.size()) Rehash(m_cells.empty() ? 1024 : 2 * m_cells.size());
  const size_t slot = Slot(cell);
  if (m_heads[slot] == kNone) {
    m_cells[slot] = cell;
    ++m_used;
  } else if (exact) {
    for (uint32_t k = m_heads[slot]; k != kNone; k = m_entries[k].next)
      if (m_entries[k].northing == northing && m_entries[k].easting == easting) return m_entries[k].index;
  }
  m_entries.push_back(Entry{northing, easting, index, m_heads[slot]});
  m_heads[slot] = static_cast<uint32_t>(m_entries.size() - 1);
  return kNone;
}

uint32_t PlanPointHash::Exact(double northing, double easting) const {
  Cell cell;
  if (!CellOf(northing, easting, cell)) return kNone;
  for (uint32_t k = Head(cell); k != kNone; k = m_entries[k].next)
    if (m_entries[k].northing == northing && m_entries[k].easting == easting) return m_entries[k].index;
  return kNone;
}

// The tolerance must not exceed the cell size, since points beyond the neighbouring cells are not
// looked at.
uint32_t PlanPointHash::Nearest(double northing, double easting, double tolerance) const {
  if (tolerance == 0) return Exact(northing, easting);
  Cell cell;
  if (!(tolerance > 0) || !CellOf(northing, easting, cell)) return kNone;
  // Only the cells that the square of twice the tolerance around the position reaches can hold
  // a point within the tolerance (usually the position's own cell alone); the others of the
  // 3 x 3 are skipped, and the order in which the rest are met stays the same.
  Cell low, high;
  const double reach = 2 * tolerance;
  if (!CellOf(northing - reach, easting - reach, low) || !CellOf(northing + reach, easting + reach, high)) {
    low = Cell{cell.e - 1, cell.n - 1};
    high = Cell{cell.e + 1, cell.n + 1};
  }
  uint32_t best = kNone;
  double threshold = tolerance;
  for (int64_t de = -1; de <= 1; ++de) {
    if (cell.e + de < low.e || cell.e + de > high.e) continue;
    for (int64_t dn = -1; dn <= 1; ++dn) {
      if (cell.n + dn < low.n || cell.n + dn > high.n) continue;
      for (uint32_t k = Head(Cell{cell.e + de, cell.n + dn}); k != kNone; k = m_entries[k].next) {
        const Entry &x = m_entries[k];
        const double dE = easting - x.easting, dN = northing - x.northing;
        if (!(std::fabs(dE) <= tolerance && std::fabs(dN) <= tolerance)) continue;
        const double d = std::sqrt(dN * dN + dE * dE);
        // A tie goes to the point met later, so of duplicates in one cell the oldest wins, whereas
        // Exact returns the newest.
        if (d <= threshold) {
          best = x.index;
          threshold = d;
        }
      }
    }
  }
  return best;
}

// Records as the service sends them (snake_case), and the screen records the
// kiosk builds from them.

export type RenterTag = { id: number; name: string };

export type Renter = {
  id: number;
  uuid: string;
  name: string;
  phone?: string;
  tags?: Array<string | RenterTag>;
};

/** A renter as `searchRenters` hands it to the screens: tags reduced to names. */
export type RenterWithTagNames = Omit<Renter, 'tags'> & { tags: string[] };

export type ItemType = { id: number; name: string; uuid?: string };

export type Item = {
  id: number;
  uuid: string;
  name: string;
  code: string;
  category?: string;
  quantity: number;
  available_quantity: number;
  is_consumable: boolean;
  type?: string;
  /** Set by the scan reply when the code belongs to a unit of the item. */
  variant_id?: number;
  serial_number?: string;
};

export type ItemVariant = {
  id: number;
  uuid: string;
  serial_number: string;
  code: string;
  condition?: string;
  is_available: boolean;
};

export type MovementKind = 'rental' | 'sale' | 'consumption';

export type MovementLine = {
  item_id: number;
  quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  name?: string;
  code?: string;
  is_consumable?: boolean;
  item?: { name?: string; code?: string; is_consumable?: boolean } | null;
  /** The serial-numbered unit lent on this line, when it is one. */
  item_variant_id?: number;
  variant?: { serial_number?: string | null; code?: string | null } | null;
};

export type Movement = {
  id: number;
  uuid: string;
  kind: string;
  status: string;
  note: string | null;
  expected_return_at: string | null;
  created_at: string;
  renter?: Renter;
  lines?: MovementLine[];
};

export type ActiveMovementHolder = {
  renter: { id: number; name: string };
  remaining_quantity: number;
};

export type ScanResult = {
  found: boolean;
  type?: string;
  item: Item | null;
  variant: ItemVariant | null;
  movement: Record<string, unknown> | null;
  renter: Renter | null;
  active_movements?: ActiveMovementHolder[];
};

export type SearchResult = {
  type: 'item' | 'variant';
  id: number;
  item_id: number;
  uuid: string;
  name: string;
  code: string;
  available_quantity?: number;
  is_consumable?: boolean;
  serial_number?: string;
  is_available?: boolean;
  category?: string;
  /** The kiosk's own mark: found in the local catalogue while the service could not be reached, stock unknown. */
  offline?: boolean;
};

export type BulkReturnStatus = 'returned' | 'no_open_movement' | 'ambiguous' | 'error';

export type BulkReturnResult = {
  item_id: number;
  status: BulkReturnStatus;
  stock_movement_id: number | null;
  returned_quantity?: number;
  lost_quantity?: number;
  candidate_stock_movement_ids?: number[];
  message?: string;
};

export type BulkReturnReply = { results: BulkReturnResult[]; count: number };

export type PaginatedList<T> = {
  data: T[];
  current_page: number;
  per_page: number;
  total: number;
  last_page: number;
  from: number | null;
  to: number | null;
};

/** One body of POST /kiosk/bulk-return `items`. */
export type BulkReturnEntry = { item_id: number; returned_quantity: number; stock_movement_id?: number };

/** One line of POST /kiosk/movements. */
export type MovementLineInput = { item_id: number; quantity: number; item_variant_id?: number };

/** One line of POST /kiosk/movements/{key}/return-lines. */
export type ReturnLineInput = {
  item_id: number;
  quantity: number;
  lost_quantity: number;
  damaged_quantity: number;
  sold_quantity: number;
  note: string | null;
};

export type ConnectionTestResult = {
  ok: boolean;
  reachable: boolean;
  status?: number;
  message?: string;
};

// Screen records.

export type OpenRentalItem = {
  item_id: number;
  name: string;
  code?: string;
  quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  is_consumable: boolean;
};

export type OpenRental = {
  id: number;
  uuid: string;
  status: string;
  note: string | null;
  expected_return_at: string | null;
  created_at: string;
  renter?: Renter;
  items: OpenRentalItem[];
  /** The kiosk's own mark: a return of it waits in the offline queue, already counted in `items`. */
  queuedReturn?: boolean;
};

export type ItemSummary = {
  id: number;
  name: string;
  code: string | null;
  is_consumable: boolean;
};

export type BasketCandidate = {
  id: number;
  item_id: number;
  item_variant_id?: number;
  name: string;
  code: string;
  available_quantity: number;
  is_consumable: boolean;
  serial_number?: string;
  variant_uuid?: string;
  /** Resolved from the local catalogue while the service could not be reached: no stock known. */
  offline?: boolean;
};

export type ReturnState = {
  item_id: number;
  name: string;
  total_quantity: number;
  returned_quantity: number;
  lost_quantity: number;
  damaged_quantity: number;
  sold_quantity: number;
  kept_quantity: number;
  is_consumable: boolean;
};

export type LabelTargetType = 'item' | 'variant' | 'renter';

export type LabelTarget = {
  uuid: string;
  name: string;
  code: string;
  type: LabelTargetType;
};

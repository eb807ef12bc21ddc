-- A small shop schema to copy: parents and children linked by foreign keys, a view and a sequence.
CREATE SCHEMA shop;
SET search_path = shop;

CREATE SEQUENCE invoice_no_seq START 1000;

CREATE TABLE customers (
    customer_id integer PRIMARY KEY,
    name        varchar(100) NOT NULL,
    city        varchar(60),
    created_at  timestamp NOT NULL DEFAULT now()
);

CREATE TABLE products (
    product_id integer PRIMARY KEY,
    title      text NOT NULL,
    price      numeric(12, 2) NOT NULL,
    active     boolean NOT NULL DEFAULT true
);

CREATE TABLE orders (
    order_id    integer PRIMARY KEY,
    customer_id integer NOT NULL REFERENCES customers (customer_id),
    recv_no     varchar(20) NOT NULL,
    ordered_at  date NOT NULL
);
CREATE INDEX orders_recv_no_idx ON orders (recv_no);

CREATE TABLE order_items (
    order_id   integer NOT NULL REFERENCES orders (order_id),
    line_no    integer NOT NULL,
    product_id integer NOT NULL REFERENCES products (product_id),
    quantity   integer NOT NULL,
    recv_no    varchar(20) NOT NULL,
    case_no    varchar(20),
    updated_at timestamp,
    PRIMARY KEY (order_id, line_no)
);

-- Keeps updated_at current on every change of a line.
CREATE FUNCTION touch_order_item() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.updated_at := now();
    RETURN NEW;
END $$;
CREATE TRIGGER order_items_touch BEFORE INSERT OR UPDATE ON order_items
    FOR EACH ROW EXECUTE FUNCTION touch_order_item();

INSERT INTO customers (customer_id, name, city)
SELECT i, 'Customer ' || i, (ARRAY['Bangkok', 'Chiang Mai', 'Khon Kaen', 'Phuket'])[1 + i % 4]
FROM generate_series(1, 500) AS i;

INSERT INTO products SELECT i, 'Product ' || i, round((random() * 1000)::numeric, 2), i % 7 <> 0
FROM generate_series(1, 200) AS i;

INSERT INTO orders
SELECT i, 1 + i % 500, 'R' || i || '/' || (2024 + i % 3), DATE '2024-01-01' + (i % 1000)
FROM generate_series(1, 5000) AS i;

INSERT INTO order_items (order_id, line_no, product_id, quantity, recv_no, case_no)
SELECT o, l, 1 + (o * l) % 200, 1 + (o + l) % 5, 'R' || o || '/' || (2024 + o % 3),
       CASE WHEN l = 1 THEN 'C' || o END
FROM generate_series(1, 5000) AS o, generate_series(1, 3) AS l;

ANALYZE;

CREATE VIEW customer_order_counts AS
SELECT c.customer_id, c.name, count(o.order_id) AS orders
FROM customers c LEFT JOIN orders o ON o.customer_id = c.customer_id
GROUP BY c.customer_id, c.name;

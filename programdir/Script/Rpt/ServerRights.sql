-- The rights of the clerks' roles on a PostgreSQL database that the clerks of a supervising unit
-- share. The server itself keeps each role to the rows of its units; the program's dialogs are only
-- a convenience.
--
-- Who runs it: the role that owns the database (not a superuser), once, after the tables exist
-- (Quorvel's first start as the owner creates Quorvel's; the inventory system creates its own):
--     psql -h <server> -U <owner> -d <database> -f ServerRights.sql
-- Running it again changes nothing; run it again after an upgrade that brings new tables. The whole
-- script is one transaction: a refusal leaves the database as it was.
--
-- What it sets up:
--   * quorvel_assign_unit(role, unit_code) and quorvel_withdraw_unit(role, unit_code), which only the
--     owner may call, give a clerk's role a unit and take it back. A role's units are each unit
--     assigned to it and every unit below one, by the parent links (FatherID) of Quorvel's unit table
--     and the inventory system's alike, whatever the codes look like. The assignments are kept in
--     quorvel_unit_rights, which clerks can neither read nor change; a role reads its own in the view
--     quorvel_own_units, and all its units in quorvel_own_unit_tree.
--   * Row-level security on every table with a column UnitID, Quorvel's and the inventory system's
--     alike: a role other than the owner reads, inserts, updates and deletes the rows of its units
--     only. Every role may read the tables without such a column; only the owner changes them,
--     creates tables or runs an upgrade's scripts.
--   * The record of changes: every insert, update, delete and truncate of a table with unit rows is
--     written by the server into quorvel_change_record, one row per statement, table and unit (who: the login role; from where: the client's address, empty
--     on the server's own socket; when; the rows before and after, each as its row literal, which
--     casts back to the table's row type). Only the owner reads it; quorvel_changes shows it a
--     changed row per line.

BEGIN;
-- The DROP ... IF EXISTS of a first run would say for each table that there was nothing to drop.
SET LOCAL client_min_messages = warning;

-- Only the database's owner, and not as a superuser: the functions it creates run with their
-- creator's rights, which a superuser's would make unlimited.
DO $$
DECLARE
    owner name := (SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database());
BEGIN
    IF current_user <> owner THEN
        RAISE EXCEPTION '本脚本须由数据库“%”的所有者“%”执行，现在的用户是“%”', current_database(), owner, current_user;
    END IF;
    IF (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
        RAISE EXCEPTION '数据库“%”的所有者“%”是超级用户：请把数据库交给一个普通的所有者用户后再执行本脚本', current_database(), owner;
    END IF;
    IF to_regclass('tblunit') IS NULL THEN
        RAISE EXCEPTION '数据库“%”中还没有Quorvel的数据表：请先以所有者“%”的身份启动一次Quorvel', current_database(), owner;
    END IF;
END $$;

-- The assignments: a role and a unit code, which brings the units below it.
CREATE TABLE IF NOT EXISTS quorvel_unit_rights (
    role_id regrole NOT NULL,
    unit_code varchar(30) NOT NULL CHECK (unit_code <> ''),
    assigned_at timestamptz NOT NULL DEFAULT now(),
    CONSTRAINT pk_quorvel_unit_rights PRIMARY KEY (role_id, unit_code));
REVOKE ALL ON quorvel_unit_rights FROM PUBLIC;

-- The codes assigned to the role that asks. A barrier, so that no function of the asker's sees
-- another role's rows before the filter.
CREATE OR REPLACE VIEW quorvel_own_units WITH (security_barrier) AS
    SELECT r.unit_code FROM quorvel_unit_rights r WHERE r.role_id = to_regrole(quote_ident(current_user));
REVOKE ALL ON quorvel_own_units FROM PUBLIC;
GRANT SELECT ON quorvel_own_units TO PUBLIC;

CREATE OR REPLACE FUNCTION quorvel_assign_unit(role text, unit_code text) RETURNS void
LANGUAGE plpgsql AS $$
#variable_conflict use_variable
DECLARE
    id oid := (SELECT oid FROM pg_roles WHERE rolname = role);
BEGIN
    IF id IS NULL THEN
        RAISE EXCEPTION '服务器上没有用户“%”', role;
    END IF;
    IF coalesce(unit_code, '') = '' THEN
        RAISE EXCEPTION '单位代码为空';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM tblunit t WHERE t.unitid = unit_code)
       AND (to_regclass('unit') IS NULL OR NOT EXISTS (SELECT 1 FROM unit u WHERE u.unitid = unit_code)) THEN
        RAISE WARNING '还没有代码为“%”的单位；用户“%”在它出现后才能处理它', unit_code, role;
    END IF;
    INSERT INTO quorvel_unit_rights AS r (role_id, unit_code) VALUES (id::regrole, unit_code)
        ON CONFLICT ON CONSTRAINT pk_quorvel_unit_rights DO NOTHING;
END $$;

CREATE OR REPLACE FUNCTION quorvel_withdraw_unit(role text, unit_code text) RETURNS void
LANGUAGE plpgsql AS $$
#variable_conflict use_variable
BEGIN
    DELETE FROM quorvel_unit_rights r
        WHERE r.role_id = (SELECT oid FROM pg_roles WHERE rolname = role) AND r.unit_code = unit_code;
    IF NOT FOUND THEN
        RAISE WARNING '用户“%”没有分配单位“%”', role, unit_code;
    END IF;
END $$;

REVOKE ALL ON FUNCTION quorvel_assign_unit(text, text), quorvel_withdraw_unit(text, text) FROM PUBLIC;

-- The record of changes: a row per statement, table and unit.
CREATE TABLE IF NOT EXISTS quorvel_change_record (
    changed_at timestamptz NOT NULL,
    changed_by name NOT NULL,
    client_addr inet,
    transaction_id xid8 NOT NULL,
    table_name name NOT NULL,
    operation char(1) NOT NULL CHECK (operation IN ('I', 'U', 'D', 'T')),
    unit_code varchar(30),
    old_rows text[],
    new_rows text[]);
CREATE INDEX IF NOT EXISTS ix_quorvel_change_record_unit ON quorvel_change_record (unit_code, changed_at);
REVOKE ALL ON quorvel_change_record FROM PUBLIC;
-- The rows compress by the unit, and fast where the server has lz4.
DO $$
BEGIN
    ALTER TABLE quorvel_change_record ALTER COLUMN old_rows SET COMPRESSION lz4,
                                      ALTER COLUMN new_rows SET COMPRESSION lz4;
EXCEPTION WHEN feature_not_supported OR syntax_error THEN
    NULL;
END $$;

-- A changed row per line; an update's rows paired in the order of the table's key.
CREATE OR REPLACE VIEW quorvel_changes AS
    SELECT r.changed_at, r.changed_by, r.client_addr, r.transaction_id, r.table_name, r.operation, r.unit_code,
           x.old_row, x.new_row
    FROM quorvel_change_record r
    LEFT JOIN LATERAL unnest(coalesce(r.old_rows, '{}'), coalesce(r.new_rows, '{}')) AS x(old_row, new_row) ON true;
REVOKE ALL ON quorvel_changes FROM PUBLIC;

-- Tables, policies, grants and the record's triggers.
DO $script$
DECLARE
    schema_name name := current_schema();
    t record;
    others text;
    unit_rows text;
    new_rows text;
    key_order text;
    recorder text;
    record_rows text;
    grouped_rows text;
BEGIN
    -- Only the owner creates tables: clerks' roles never run a table-creation or upgrade script.
    EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', schema_name);

    -- The role's units: those assigned and every unit below one, by the parent links of Quorvel's
    -- unit table and, where it is there, the inventory system's. A view runs with its owner's
    -- rights, so it follows links through units the role does not see.
    EXECUTE format($v$
        CREATE OR REPLACE VIEW quorvel_own_unit_tree WITH (security_barrier) AS
            WITH RECURSIVE links(unit_code, father) AS (%s),
            tree(unit_code) AS (
                SELECT own.unit_code::text FROM %I.quorvel_own_units own
                UNION
                SELECT l.unit_code FROM links l JOIN tree t ON l.father = t.unit_code)
            SELECT unit_code FROM tree $v$,
        'SELECT unitid::text, fatherid::text FROM ' || quote_ident(schema_name) || '.tblunit' ||
            CASE WHEN to_regclass('unit') IS NULL THEN ''
                 ELSE ' UNION SELECT unitid::text, fatherid::text FROM ' || quote_ident(schema_name) || '.unit' END,
        schema_name);
    REVOKE ALL ON quorvel_own_unit_tree FROM PUBLIC;
    GRANT SELECT ON quorvel_own_unit_tree TO PUBLIC;

    SELECT string_agg(format('%I (%s)', c.relname, pg_get_userbyid(c.relowner)), '、')
        INTO others
        FROM pg_class c
        WHERE c.relnamespace = schema_name::regnamespace AND c.relkind IN ('r', 'p')
          AND c.relowner <> to_regrole(quote_ident(current_user))
          AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND lower(a.attname) = 'unitid'
                      AND a.attnum > 0 AND NOT a.attisdropped);
    IF others IS NOT NULL THEN
        RAISE EXCEPTION '这些有单位数据的表不属于用户“%”，不能为它们设定权限：%', current_user, others;
    END IF;

    FOR t IN
        SELECT c.oid, c.relname,
               (SELECT a.attname FROM pg_attribute a WHERE a.attrelid = c.oid AND lower(a.attname) = 'unitid'
                  AND a.attnum > 0 AND NOT a.attisdropped) AS unit_column
        FROM pg_class c
        WHERE c.relnamespace = schema_name::regnamespace AND c.relkind IN ('r', 'p')
          AND c.relname NOT IN ('quorvel_unit_rights', 'quorvel_change_record')
          AND c.relowner = to_regrole(quote_ident(current_user))
        ORDER BY c.relname
    LOOP
        EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', t.relname);
        EXECUTE format('GRANT SELECT ON %I TO PUBLIC', t.relname);
        CONTINUE WHEN t.unit_column IS NULL;

        -- The role's units: a row is its when its unit is one of them. The tree is read once per
        -- statement into a hash, not once per row.
        unit_rows := format('%I::text IN (SELECT unit_code FROM %I.quorvel_own_unit_tree)', t.unit_column, schema_name);
        EXECUTE format('GRANT INSERT, UPDATE, DELETE ON %I TO PUBLIC', t.relname);
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t.relname);
        -- The owner sees every unit.
        EXECUTE format('ALTER TABLE %I NO FORCE ROW LEVEL SECURITY', t.relname);
        EXECUTE format('DROP POLICY IF EXISTS quorvel_units ON %I', t.relname);
        -- A new unit under one of the role's (a unit table's row) is the role's as well.
        new_rows := unit_rows;
        IF EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = t.oid AND lower(a.attname) = 'fatherid'
                   AND a.attnum > 0 AND NOT a.attisdropped) THEN
            new_rows := format('(%s OR fatherid::text IN (SELECT unit_code FROM %I.quorvel_own_unit_tree))',
                               unit_rows, schema_name);
        END IF;
        EXECUTE format('CREATE POLICY quorvel_units ON %I USING (%s) WITH CHECK (%s)', t.relname, unit_rows, new_rows);

        -- The record, by statement: a statement of a million rows writes a row per unit.
        EXECUTE format('DROP TRIGGER IF EXISTS quorvel_record_insert ON %I', t.relname);
        EXECUTE format('DROP TRIGGER IF EXISTS quorvel_record_update ON %I', t.relname);
        EXECUTE format('DROP TRIGGER IF EXISTS quorvel_record_delete ON %I', t.relname);
        EXECUTE format('DROP TRIGGER IF EXISTS quorvel_record_truncate ON %I', t.relname);
        recorder := 'quorvel_record_' || t.relname;
        SELECT string_agg(format('%%1$s.%I', a.attname), ', ' ORDER BY k.ord)
            INTO key_order
            FROM pg_index i
            CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord)
            JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
            WHERE i.indrelid = t.oid AND i.indisprimary;
        key_order := CASE WHEN key_order IS NULL THEN '' ELSE ' ORDER BY ' || key_order END;
        -- One statement writes the record of every kind of change; each kind gives its units' rows.
        record_rows := format(
            'INSERT INTO %1$I.quorvel_change_record (changed_at, changed_by, client_addr, transaction_id, table_name, '
            'operation, unit_code, old_rows, new_rows) SELECT statement_timestamp(), session_user, inet_client_addr(), '
            'pg_current_xact_id(), TG_TABLE_NAME, left(TG_OP, 1), c.unit, c.old_rows, c.new_rows FROM (%%s) c;',
            schema_name);
        grouped_rows := 'SELECT %1$s.%2$I AS unit, array_agg(%1$s::text%3$s) AS rows FROM %4$s %1$s GROUP BY %1$s.%2$I';
        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION %1$I() RETURNS trigger
            LANGUAGE plpgsql SECURITY DEFINER SET search_path = %2$I, pg_temp AS $body$
            BEGIN
                -- A statement that changed no row (a delete of a unit's lines that has none) leaves
                -- nothing to write. Each test names only the statement's own transition table.
                IF TG_OP = 'INSERT' THEN
                    IF NOT EXISTS (SELECT 1 FROM quorvel_new) THEN
                        RETURN NULL;
                    END IF;
                    %3$s
                ELSIF TG_OP = 'DELETE' THEN
                    IF NOT EXISTS (SELECT 1 FROM quorvel_old) THEN
                        RETURN NULL;
                    END IF;
                    %4$s
                ELSIF TG_OP = 'UPDATE' THEN
                    IF NOT EXISTS (SELECT 1 FROM quorvel_old) THEN
                        RETURN NULL;
                    END IF;
                    %5$s
                ELSE
                    %6$s
                END IF;
                RETURN NULL;
            END $body$ $f$,
            recorder, schema_name,
            format(record_rows, format('SELECT unit, NULL::text[] AS old_rows, rows AS new_rows FROM (%s) n',
                                       format(grouped_rows, 'n', t.unit_column, '', 'quorvel_new'))),
            format(record_rows, format('SELECT unit, rows AS old_rows, NULL::text[] AS new_rows FROM (%s) o',
                                       format(grouped_rows, 'o', t.unit_column, '', 'quorvel_old'))),
            -- An update's old and new rows of a unit in the same order, that of the table's key.
            format(record_rows, format('SELECT coalesce(b.unit, a.unit) AS unit, b.rows AS old_rows, a.rows AS new_rows '
                                       'FROM (%s) b FULL JOIN (%s) a ON a.unit = b.unit',
                                       format(grouped_rows, 'o', t.unit_column, format(key_order, 'o'), 'quorvel_old'),
                                       format(grouped_rows, 'n', t.unit_column, format(key_order, 'n'), 'quorvel_new'))),
            format(record_rows, 'SELECT NULL::varchar AS unit, NULL::text[] AS old_rows, NULL::text[] AS new_rows'));
        EXECUTE format('REVOKE ALL ON FUNCTION %I() FROM PUBLIC', recorder);
        EXECUTE format('CREATE TRIGGER quorvel_record_insert AFTER INSERT ON %I REFERENCING NEW TABLE AS quorvel_new '
                       'FOR EACH STATEMENT EXECUTE FUNCTION %I()', t.relname, recorder);
        EXECUTE format('CREATE TRIGGER quorvel_record_update AFTER UPDATE ON %I REFERENCING OLD TABLE AS quorvel_old '
                       'NEW TABLE AS quorvel_new FOR EACH STATEMENT EXECUTE FUNCTION %I()', t.relname, recorder);
        EXECUTE format('CREATE TRIGGER quorvel_record_delete AFTER DELETE ON %I REFERENCING OLD TABLE AS quorvel_old '
                       'FOR EACH STATEMENT EXECUTE FUNCTION %I()', t.relname, recorder);
        EXECUTE format('CREATE TRIGGER quorvel_record_truncate AFTER TRUNCATE ON %I '
                       'FOR EACH STATEMENT EXECUTE FUNCTION %I()', t.relname, recorder);
    END LOOP;
END $script$;

COMMIT;

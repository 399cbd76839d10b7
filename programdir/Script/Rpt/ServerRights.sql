-- The rights of the clerks' roles on a PostgreSQL database that the clerks of a supervising unit
-- share. The server itself keeps each role to the rows, links and locks of its units, whatever
-- client the clerk uses; the program's dialogs are only a convenience.
--
-- Who runs it: the role that owns the database (not a superuser; with CREATEROLE at the first run,
-- which makes the clerks' group, and while clerks are made), once, after the tables exist (Quorvel's first start as the owner
-- creates Quorvel's; the inventory system creates its own):
--     psql -h <server> -U <owner> -d <database> -f ServerRights.sql
-- Run it again after an upgrade that brings new tables or columns. The whole script is one
-- transaction: a refusal leaves the database as it was. A run that finds everything in place
-- changes nothing and waits for no clerk; a step that must wait for a table a clerk's work holds
-- gives up after two seconds, with the whole run, and says so.
--
-- What it sets up:
--   * The group <database>_clerks, which alone connects, reads the tables and calls the functions
--     for clerks (nothing is granted to PUBLIC); no clerk makes temporary tables, whose space no
--     limit of the server bounds. quorvel_make_clerk(role,
--     password) makes a clerk: the login role, made when missing, in the group, its connections
--     limited (8, unless the role has a limit already).
--   * quorvel_assign_unit(role, unit_code) and quorvel_withdraw_unit(role, unit_code), which only the
--     owner may call, give a clerk's role a unit and take it back; the role is made a clerk first. A role's units are each unit
--     assigned to it and every unit below one by the parent links (FatherID): the inventory
--     system's table Unit decides for every code it holds, Quorvel's TBLUNIT for the others. The
--     assignments are kept in quorvel_unit_rights, which clerks can neither read nor change; a
--     role reads its own in the view quorvel_own_units, and all its units in quorvel_own_unit_tree.
--     All of a role's units are kept in quorvel_role_units (and a role that holds every unit in
--     quorvel_whole_tree_roles), which the assignments and triggers on TBLUNIT and Unit keep as
--     units are added, moved or removed, whoever does it; clerks can neither read nor change them.
--   * Row-level security on every table with a column UnitID, Quorvel's and the inventory system's
--     alike: a role other than the owner reads and writes the rows of its units only. Clerks read,
--     insert and update such rows themselves; they never change a unit's code or parent link,
--     add or remove a unit, or delete a row but through the owner's functions below, each of
--     which checks the caller's units. With no more than those rights, no clerk's role can lock
--     a whole table against the others. The clerks read the tables without a unit column (but
--     OPERATOR.PW); only the owner changes them, creates tables or runs an upgrade's scripts.
--   * The functions clerks call (each runs as the owner, for the login role that calls it):
--       quorvel_delete_rows(table, row ids)   deletes rows of the caller's units
--       quorvel_lock_units(codes, wait)       the lock of the caller's units' work, held until the
--                                             transaction ends; without wait, the first unit
--                                             another session holds, and who that is
--       quorvel_sync_units()                  TBLUNIT of the caller's units from the inventory's Unit
--       quorvel_add_unit(code, name, father, type, grade)
--                                             a new unit below one of the caller's, under a code
--                                             of its father's range that exists nowhere
--       quorvel_operator_salt(id), quorvel_operator_password_is(id, hash)
--                                             the program's check of an operator's password; a
--                                             wrong try slows the login that sent it, and the
--                                             owner reads the tries in quorvel_password_record
--                                             and quorvel_password_senders()
--   * The record of changes: every insert, update, delete and truncate of a table with unit rows is
--     written by the server into quorvel_change_record, one row per statement, table and unit (who:
--     the login role; from where: the client's address, empty on the server's own socket; when; how
--     many rows; the change's number), and the rows before and after, as they are, into the
--     table's own record table quorvel_rows_<table> (the table's columns, then the change's number,
--     the side O before or N after, and an update's pair). An insert into a table with a primary
--     key keeps only its rows' keys, in quorvel_keys_<table>: each row after is the table's row of
--     that key, or the row before of the first later change of it (a truncate keeps the rows it
--     empties). Rows of a record written before it took this form stay as their row literals in
--     quorvel_rows_as_text. Only the owner reads any of it; quorvel_changes shows it a changed row
--     per line, each side as its row literal, which casts back to the table's row type.

BEGIN;
-- The DROP ... IF EXISTS of a first run would say for each table that there was nothing to drop.
SET LOCAL client_min_messages = warning;
-- A clerk's open work must neither hold this run long nor, while it waits, every other clerk
-- queued behind it.
SET LOCAL lock_timeout = '2s';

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

-- The record of changes: a row per statement, table and unit; the rows themselves, under the
-- change's number, in the table's record table (made below).
CREATE SEQUENCE IF NOT EXISTS quorvel_change_ids;
CREATE TABLE IF NOT EXISTS quorvel_change_record (
    changed_at timestamptz NOT NULL,
    changed_by name NOT NULL,
    client_addr inet,
    transaction_id xid8 NOT NULL,
    table_name name NOT NULL,
    operation char(1) NOT NULL CHECK (operation IN ('I', 'U', 'D', 'T')),
    unit_code varchar(30),
    change_id bigint NOT NULL,
    row_count integer);
-- The rows of an older record, which kept them as text in the change's own row.
CREATE TABLE IF NOT EXISTS quorvel_rows_as_text (
    change_id bigint NOT NULL,
    table_name name NOT NULL,
    unit_code varchar(30),
    side char(1) NOT NULL CHECK (side IN ('O', 'N')),
    pair integer NOT NULL,
    row_text text NOT NULL);

-- The tries at operators' passwords that got their answer: who (the login role and its address),
-- which operator, when, and whether it was the right one. Only the owner reads it.
CREATE TABLE IF NOT EXISTS quorvel_password_record (
    tried_at timestamptz NOT NULL,
    tried_by name NOT NULL,
    client_addr inet,
    operator_id text,
    right_one boolean NOT NULL);

-- A row per unit code, which the work on the unit locks (quorvel_lock_units). Only the owner's
-- functions touch it: a lock that any role could take would let a clerk hold another's unit.
CREATE TABLE IF NOT EXISTS quorvel_unit_locks (
    unit_code text NOT NULL,
    CONSTRAINT pk_quorvel_unit_locks PRIMARY KEY (unit_code));

-- Every unit of every role, as quorvel_units_of walks them, kept as the assignments and the units'
-- parent links change (the owner's functions and the triggers on the tables of units keep it): a
-- row policy looks a unit up here instead of walking the tree, which for a province takes half a
-- second at every statement.
CREATE TABLE IF NOT EXISTS quorvel_role_units (
    role_id regrole NOT NULL,
    unit_code text NOT NULL,
    CONSTRAINT pk_quorvel_role_units PRIMARY KEY (role_id, unit_code),
    CONSTRAINT uq_quorvel_role_units_unit UNIQUE (unit_code, role_id));
-- The roles that hold every unit of the tables of units (a province's clerks on the province's
-- database): their row policies pass without a lookup per row. Such a role also reaches rows of
-- a code that no table of units holds, as it reaches any unit added later.
CREATE TABLE IF NOT EXISTS quorvel_whole_tree_roles (
    role_id regrole NOT NULL,
    CONSTRAINT pk_quorvel_whole_tree_roles PRIMARY KEY (role_id));

DO $script$
DECLARE
    s name := current_schema();
    owner name := current_user;
    has_unit boolean := to_regclass('unit') IS NOT NULL;
    -- The table the step that may wait is for: named when the wait is given up.
    waiting_on text := '';
    t record;
    others text;
    unit_rows text;
    key_order text;
    recorder text;
    record_rows text;
    grouped_rows text;
    rows_table text;
    row_columns text;
    row_type text;
    changes_parts text := '';
    -- The primary key's columns of each table with unit rows, in order, by table name.
    table_keys jsonb := '{}';
    primary_key name[];
    key_names name[];
    key_types text[];
    keys_table text;
    insert_rows text;
    copy_table text;
    col record;
    -- The group of the database's clerks: it, not every role of the server, connects and reads.
    clerks name := left(current_database(), 56) || '_clerks';
    -- The record's arrays compress fast where the server has lz4.
    compression text := CASE WHEN EXISTS (SELECT 1 FROM pg_settings WHERE name = 'default_toast_compression'
                                          AND 'lz4' = ANY (enumvals)) THEN ' COMPRESSION lz4' ELSE '' END;
    columns text;
    links boolean;
    marker text;
    -- A unit's children and its parents by the links that decide for it, each of the code that
    -- stands for %1$s.
    children text;
    parents text;
BEGIN
    REVOKE ALL ON quorvel_unit_rights, quorvel_change_record, quorvel_rows_as_text, quorvel_unit_locks,
        quorvel_role_units, quorvel_whole_tree_roles, quorvel_password_record FROM PUBLIC;
    REVOKE ALL ON SEQUENCE quorvel_change_ids FROM PUBLIC;

    -- An older record held each change's rows as arrays of row literals in the change's own row:
    -- they move, as written, into quorvel_rows_as_text, each side numbered in its order (an
    -- update's old and new rows were paired by their places).
    IF EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'quorvel_change_record'::regclass
               AND attname = 'old_rows' AND NOT attisdropped) THEN
        waiting_on := 'quorvel_change_record';
        DROP VIEW IF EXISTS quorvel_changes;
        ALTER TABLE quorvel_change_record ADD COLUMN IF NOT EXISTS change_id bigint,
                                          ADD COLUMN IF NOT EXISTS row_count integer;
        UPDATE quorvel_change_record
            SET change_id = nextval('quorvel_change_ids'), row_count = cardinality(coalesce(new_rows, old_rows));
        INSERT INTO quorvel_rows_as_text (change_id, table_name, unit_code, side, pair, row_text)
            SELECT r.change_id, r.table_name, r.unit_code, x.side, x.pair, x.row_text
            FROM quorvel_change_record r CROSS JOIN LATERAL (
                SELECT 'O', o.pair, o.row_text FROM unnest(r.old_rows) WITH ORDINALITY o(row_text, pair)
                UNION ALL
                SELECT 'N', n.pair, n.row_text FROM unnest(r.new_rows) WITH ORDINALITY n(row_text, pair)) x(side, pair, row_text);
        ALTER TABLE quorvel_change_record DROP COLUMN old_rows, DROP COLUMN new_rows,
                                          ALTER COLUMN change_id SET NOT NULL;
    END IF;
    IF to_regclass('ix_quorvel_change_record_unit') IS NULL THEN
        waiting_on := 'quorvel_change_record';
        CREATE INDEX ix_quorvel_change_record_unit ON quorvel_change_record (unit_code, changed_at);
    END IF;

    -- Only the clerks' group connects: a role of the server that the owner never made a clerk of
    -- (quorvel_make_clerk, quorvel_assign_unit) does not come in. Nobody makes temporary tables,
    -- which temp_file_limit does not bound: the program needs none.
    IF to_regrole(quote_ident(clerks)) IS NULL THEN
        IF NOT (SELECT rolcreaterole FROM pg_roles WHERE rolname = current_user) THEN
            RAISE EXCEPTION '还没有数据库“%”的用户组“%”，所有者“%”又无权建立它（须有CREATEROLE权限）：请先执行 CREATE ROLE % NOLOGIN，再执行本脚本',
                current_database(), clerks, current_user, quote_ident(clerks);
        END IF;
        EXECUTE format('CREATE ROLE %I NOLOGIN', clerks);
    END IF;
    -- The roles given units before the group was made come in as before.
    SELECT string_agg(quote_ident(r.rolname), ', ') INTO others FROM pg_roles r
        WHERE EXISTS (SELECT 1 FROM quorvel_unit_rights q WHERE q.role_id = r.oid) AND NOT pg_has_role(r.oid, clerks, 'MEMBER');
    IF others IS NOT NULL THEN
        IF NOT (SELECT rolcreaterole FROM pg_roles WHERE rolname = current_user) THEN
            RAISE EXCEPTION '有单位的用户还不是用户组“%”的成员，所有者“%”又无权使它们成为（须有CREATEROLE权限）：请先执行 GRANT % TO %，再执行本脚本',
                clerks, current_user, quote_ident(clerks), others;
        END IF;
        EXECUTE format('GRANT %I TO %s', clerks, others);
    END IF;
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), clerks);
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM %I', current_database(), clerks);

    -- Only the owner creates tables: clerks' roles never run a table-creation or upgrade script.
    EXECUTE format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC', s);

    SELECT string_agg(format('%I (%s)', c.relname, pg_get_userbyid(c.relowner)), '、')
        INTO others
        FROM pg_class c
        WHERE c.relnamespace = s::regnamespace AND c.relkind IN ('r', 'p')
          AND c.relowner <> to_regrole(quote_ident(current_user))
          AND EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = c.oid AND lower(a.attname) = 'unitid'
                      AND a.attnum > 0 AND NOT a.attisdropped);
    IF others IS NOT NULL THEN
        RAISE EXCEPTION '这些有单位数据的表不属于用户“%”，不能为它们设定权限：%', current_user, others;
    END IF;

    -- The walk down the tree asks for a unit's children by their parent's code.
    IF has_unit AND NOT EXISTS (
            SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
            WHERE i.indrelid = to_regclass('unit') AND lower(a.attname) = 'fatherid') THEN
        waiting_on := 'unit';
        CREATE INDEX ix_quorvel_unit_fatherid ON unit (fatherid);
    END IF;
    IF NOT EXISTS (
            SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
            WHERE i.indrelid = 'tblunit'::regclass AND lower(a.attname) = 'fatherid') THEN
        waiting_on := 'tblunit';
        CREATE INDEX ix_quorvel_tblunit_fatherid ON tblunit (fatherid);
    END IF;
    -- The list of every unit to pick from reads them by level and code (a table of units without
    -- levels has no such list).
    IF EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = 'tblunit'::regclass AND lower(a.attname) = 'grade'
                 AND NOT a.attisdropped) AND NOT EXISTS (
            SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
            WHERE i.indrelid = 'tblunit'::regclass AND lower(a.attname) = 'grade') THEN
        waiting_on := 'tblunit';
        CREATE INDEX ix_quorvel_tblunit_grade ON tblunit (grade, unitid);
    END IF;

    -- TBLUNIT holds every valid unit of the inventory before any assignment counts, as Quorvel's
    -- synchronisation would give it, and every unit has its lock's row.
    waiting_on := 'tblunit';
    IF has_unit THEN
        INSERT INTO tblunit (unitid, unitname, unittype, grade, fatherid)
            SELECT u.unitid, u.unitname, u.unittype, u.grade, u.fatherid FROM unit u
            WHERE u.isvalid = 1 AND NOT EXISTS (SELECT 1 FROM tblunit b WHERE b.unitid = u.unitid);
    END IF;
    INSERT INTO quorvel_unit_locks (unit_code)
        SELECT DISTINCT b.unitid::text FROM tblunit b
        WHERE NOT EXISTS (SELECT 1 FROM quorvel_unit_locks l WHERE l.unit_code = b.unitid::text);
    IF has_unit THEN
        INSERT INTO quorvel_unit_locks (unit_code)
            SELECT DISTINCT u.unitid::text FROM unit u
            WHERE NOT EXISTS (SELECT 1 FROM quorvel_unit_locks l WHERE l.unit_code = u.unitid::text);
    END IF;

    -- Functions. Replacing one waits for no clerk; each that runs as the owner has a fixed search path.

    -- Whether the login role of the session is the database's owner, who holds every unit.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_caller_is_owner() RETURNS boolean
        LANGUAGE sql STABLE SET search_path = %1$I, pg_temp AS $b$
            SELECT session_user = pg_get_userbyid(d.datdba) FROM pg_database d WHERE d.datname = current_database() $b$ $f$, s);

    -- Unit's link decides for a code it holds, TBLUNIT's for the others.
    IF has_unit THEN
        children := format($l$
            SELECT u.unitid::text FROM %1$I.unit u WHERE u.fatherid::text = %%1$s
            UNION ALL
            SELECT b.unitid::text FROM %1$I.tblunit b WHERE b.fatherid::text = %%1$s
                AND NOT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = b.unitid) $l$, s);
        parents := format($l$
            SELECT u.fatherid::text FROM %1$I.unit u WHERE u.unitid::text = %%1$s
            UNION ALL
            SELECT b.fatherid::text FROM %1$I.tblunit b WHERE b.unitid::text = %%1$s
                AND NOT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = b.unitid) $l$, s);
    ELSE
        children := format('SELECT b.unitid::text FROM %I.tblunit b WHERE b.fatherid::text = %%1$s', s);
        parents := format('SELECT b.fatherid::text FROM %I.tblunit b WHERE b.unitid::text = %%1$s', s);
    END IF;

    -- The codes and every unit below one by the parent links; the union stops at a unit met twice.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_units_below(codes text[]) RETURNS SETOF text
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            WITH RECURSIVE tree(unit_code) AS (
                SELECT c FROM unnest(codes) c WHERE c IS NOT NULL
                UNION
                SELECT c.unit_code FROM tree t CROSS JOIN LATERAL (%2$s) c(unit_code))
            SELECT unit_code FROM tree $b$ $f$,
        s, format(children, 't.unit_code'));

    -- The units of a role: those assigned to it and every unit below one.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_units_of(who oid) RETURNS SETOF text
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            SELECT %1$I.quorvel_units_below(ARRAY(SELECT r.unit_code::text FROM %1$I.quorvel_unit_rights r
                                              WHERE r.role_id = who)) $b$ $f$, s);

    -- The login role of the session: whose units a statement may reach. An expression the planner
    -- takes in, so that it knows how many units the role holds.
    CREATE OR REPLACE FUNCTION quorvel_session_role() RETURNS regrole
        LANGUAGE sql STABLE AS $b$ SELECT pg_catalog.to_regrole(pg_catalog.quote_ident(session_user)) $b$;

    -- Which of the roles (every role, given none) hold every unit. Only a role that holds as many
    -- units as TBLUNIT has is looked at unit by unit.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_find_whole_tree_roles(among regrole[]) RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            units bigint := (SELECT count(*) FROM %1$I.tblunit);
            who regrole;
            whole regrole[] := '{}';
        BEGIN
            FOR who IN SELECT DISTINCT q.role_id FROM %1$I.quorvel_unit_rights q WHERE among IS NULL OR q.role_id = ANY (among) LOOP
                IF (SELECT count(*) FROM %1$I.quorvel_role_units k WHERE k.role_id = who) >= units AND NOT EXISTS (
                        SELECT 1 FROM (%2$s) u(unit_code)
                        WHERE u.unit_code NOT IN (SELECT k.unit_code FROM %1$I.quorvel_role_units k WHERE k.role_id = who)) THEN
                    whole := whole || who;
                END IF;
            END LOOP;
            DELETE FROM %1$I.quorvel_whole_tree_roles w WHERE (among IS NULL OR w.role_id = ANY (among)) AND w.role_id <> ALL (whole);
            INSERT INTO %1$I.quorvel_whole_tree_roles (role_id) SELECT unnest(whole)
                ON CONFLICT ON CONSTRAINT pk_quorvel_whole_tree_roles DO NOTHING;
        END $b$ $f$,
        s, CASE WHEN has_unit THEN format('SELECT b.unitid::text FROM %1$I.tblunit b UNION ALL SELECT u.unitid::text FROM %1$I.unit u', s)
                ELSE format('SELECT b.unitid::text FROM %I.tblunit b', s) END);

    -- Whether the caller's role holds every unit, and so passes the row policies unasked.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_caller_holds_every_unit() RETURNS boolean
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            SELECT EXISTS (SELECT 1 FROM %1$I.quorvel_whole_tree_roles w WHERE w.role_id = %1$I.quorvel_session_role()) $b$ $f$, s);

    -- How long the owner's functions ask again for rows or a table another session holds: the
    -- session's own time limit of a lock (lock_timeout), else five seconds. They ask rather than
    -- wait in the server's queue, where every later request for the same rows or table would wait
    -- behind them, and so behind a clerk idling in his transaction.
    CREATE OR REPLACE FUNCTION quorvel_gave_up(began timestamptz) RETURNS boolean
        LANGUAGE sql VOLATILE SET search_path = pg_catalog, pg_temp AS $b$
            SELECT clock_timestamp() - began >= coalesce(nullif(current_setting('lock_timeout'), '0')::interval,
                                                         interval '5 seconds') $b$;

    -- The sessions other than this one that hold a lock, as the owner is told them: user and
    -- process, which pg_terminate_backend takes.
    CREATE OR REPLACE FUNCTION quorvel_sessions_named(pids integer[]) RETURNS text
        LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $b$
            SELECT coalesce(string_agg(format('用户“%s”（进程%s）', a.usename, a.pid), '、' ORDER BY a.pid), '另一个会话')
            FROM pg_stat_activity a WHERE a.pid = ANY (pids) AND a.pid <> pg_backend_pid() $b$;

    -- Whether the rows of a table that the condition ($1 and $2 codes, $3 row ids) selects could be
    -- locked in the strength given at once: tried and let go again, and when not, the unit and the
    -- sessions that hold it named in the refusal.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_rows_free(target regclass, code_column name, condition text, strength text,
                                                     first text[], second text[], row_ids tid[]) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            tab text := (SELECT format('%%I.%%I', n.nspname, c.relname) FROM pg_class c
                         JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = target);
            unit text;
            pids integer[];
        BEGIN
            EXECUTE format('SELECT count(*) FROM (SELECT 1 FROM %%s x WHERE %%s FOR %%s NOWAIT) l', tab, condition, strength)
                USING first, second, row_ids;
            RAISE EXCEPTION USING ERRCODE = 'QV002';
        EXCEPTION WHEN SQLSTATE 'QV002' THEN
            NULL;
        WHEN lock_not_available THEN
            -- A row locked by one session names its transaction; locked by several, it names none of
            -- them, and every session with the table's rows locked is named.
            EXECUTE format('SELECT min(x.%%I::text), array_agg(DISTINCT k.pid) FROM %%s x JOIN pg_locks k ON '
                           'k.locktype = ''transactionid'' AND k.transactionid = x.xmax AND k.granted '
                           'WHERE k.pid <> pg_backend_pid() AND %%s', code_column, tab, condition)
                INTO unit, pids USING first, second, row_ids;
            IF pids IS NULL THEN
                pids := ARRAY(SELECT k.pid FROM pg_locks k WHERE k.locktype = 'relation' AND k.relation = target
                              AND k.granted AND k.mode IN ('RowShareLock', 'RowExclusiveLock'));
            END IF;
            RAISE EXCEPTION USING ERRCODE = 'lock_not_available',
                MESSAGE = format('单位%%s正由%%s处理，没有等到处理结束，请稍后再试。数据库的所有者可用 '
                                 'select pg_terminate_backend(进程号) 结束空闲在事务中的会话',
                                 coalesce(unit, first[1], second[1], ''), %1$I.quorvel_sessions_named(pids));
        END $b$ $f$, s);

    -- Locks the rows of each table that its condition selects, in its strength: asked for again and
    -- again, all together, until all are free (up to quorvel_gave_up), and only then taken, in the
    -- caller's transaction itself (the server's list of locks names only a whole transaction as the
    -- holder of a row). So the caller holds none of them while it asks, and waits at most for a
    -- session that took one in the moment between.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_take_rows(targets regclass[], code_columns name[], conditions text[],
                                                     strengths text[], first text[], second text[], row_ids tid[])
        RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            began timestamptz := clock_timestamp();
        BEGIN
            LOOP
                BEGIN
                    FOR i IN 1 .. cardinality(targets) LOOP
                        PERFORM %1$I.quorvel_rows_free(targets[i], code_columns[i], conditions[i], strengths[i], first,
                                                       second, row_ids);
                    END LOOP;
                    EXIT;
                EXCEPTION WHEN lock_not_available THEN
                    IF %1$I.quorvel_gave_up(began) THEN
                        RAISE;
                    END IF;
                END;
                PERFORM pg_sleep(0.02);
            END LOOP;
            FOR i IN 1 .. cardinality(targets) LOOP
                EXECUTE format('SELECT count(*) FROM (SELECT 1 FROM %%s x WHERE %%s FOR %%s) l',
                               (SELECT format('%%I.%%I', n.nspname, c.relname) FROM pg_class c
                                JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = targets[i]),
                               conditions[i], strengths[i])
                    USING first, second, row_ids;
            END LOOP;
        END $b$ $f$, s);

    -- The kept units' table held against every other change that walks the tree, until the
    -- transaction ends; a change of leaves, which goes row by row, goes on beside it.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_hold_role_units() RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            began timestamptz := clock_timestamp();
        BEGIN
            LOOP
                BEGIN
                    LOCK TABLE %1$I.quorvel_role_units IN SHARE UPDATE EXCLUSIVE MODE NOWAIT;
                    RETURN;
                EXCEPTION WHEN lock_not_available THEN
                    EXIT WHEN %1$I.quorvel_gave_up(began);
                END;
                PERFORM pg_sleep(0.02);
            END LOOP;
            RAISE EXCEPTION USING ERRCODE = 'lock_not_available',
                MESSAGE = format('单位的权限正由%%s改动，没有等到改动结束，请稍后再试', %1$I.quorvel_sessions_named(ARRAY(
                    SELECT k.pid FROM pg_locks k WHERE k.locktype = 'relation' AND k.granted
                    AND k.relation = '%1$I.quorvel_role_units'::regclass
                    AND k.mode IN ('ShareUpdateExclusiveLock', 'ShareLock', 'ShareRowExclusiveLock', 'ExclusiveLock',
                                   'AccessExclusiveLock'))));
        END $b$ $f$, s);

    -- The kept units of leaves whose link a statement made, changed or took away (no unit has one
    -- as its parent, no role is assigned one): each takes its parent's roles, row by row, so that
    -- a clerk's new unit holds no lock but of its own rows and its parent's until he commits. The
    -- parent's row of TBLUNIT is held against its removal meanwhile, and its kept units against a
    -- change of them: a unit put below a leaf that goes at the same time would otherwise keep the
    -- leaf's roles.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_follow_leaves(changed text[]) RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            PERFORM %1$I.quorvel_take_rows(ARRAY['%1$I.tblunit', '%1$I.quorvel_role_units', '%1$I.quorvel_role_units']::regclass[],
                '{unitid,unit_code,unit_code}',
                ARRAY['x.unitid::text = ANY ($1)', 'x.unit_code = ANY ($1)', 'x.unit_code = ANY ($2)'],
                '{KEY SHARE,KEY SHARE,UPDATE}',
                ARRAY(SELECT DISTINCT p.father FROM unnest(changed) c(code) CROSS JOIN LATERAL (%2$s) p(father)
                      WHERE p.father IS NOT NULL), changed, NULL);
            DELETE FROM %1$I.quorvel_role_units k WHERE k.unit_code = ANY (changed);
            INSERT INTO %1$I.quorvel_role_units (role_id, unit_code)
                SELECT k.role_id, c.code FROM unnest(changed) c(code) CROSS JOIN LATERAL (%2$s) p(father)
                JOIN %1$I.quorvel_role_units k ON k.unit_code = p.father
                ON CONFLICT ON CONSTRAINT pk_quorvel_role_units DO NOTHING;
            DELETE FROM %1$I.quorvel_whole_tree_roles w WHERE EXISTS (
                SELECT 1 FROM unnest(changed) c(code) WHERE EXISTS (%2$s) AND NOT EXISTS (
                    SELECT 1 FROM %1$I.quorvel_role_units k WHERE k.role_id = w.role_id AND k.unit_code = c.code));
            -- A leaf gone may leave a role holding every unit there still is.
            IF EXISTS (SELECT 1 FROM unnest(changed) c(code) WHERE NOT EXISTS (%2$s)) THEN
                PERFORM %1$I.quorvel_find_whole_tree_roles(ARRAY(
                    SELECT DISTINCT q.role_id FROM %1$I.quorvel_unit_rights q
                    WHERE NOT EXISTS (SELECT 1 FROM %1$I.quorvel_whole_tree_roles w WHERE w.role_id = q.role_id)));
            END IF;
        END $b$ $f$,
        s, format(parents, 'c.code'));

    -- The kept units of the roles (of one role, given one) made what the tree gives where changed
    -- codes reach: each of the codes and every unit now below one. Such a unit is a role's when it
    -- is assigned to the role or its parent, or a unit above them, is. Row by row: the rows it takes
    -- away and the rows it reads (the kept units of the parents above the codes, the rows of
    -- TBLUNIT that a synchronisation could remove) are held first, asked for again and again, and
    -- what they give is looked at again after each refusal, so that a change of the same units
    -- that another session made meanwhile is seen, or the caller is told who holds them.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_update_role_units(changed text[], only_role regrole)
        RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            reached text[];
            fathers text[];
            wanted_roles regrole[];
            wanted_codes text[];
            gone tid[];
            taken tid[];
            taken_fathers text[];
            taken_reached text[];
        BEGIN
            -- Looked at again once the rows are held, until what they give no longer changes.
            LOOP
                reached := ARRAY(SELECT DISTINCT u FROM %1$I.quorvel_units_below(changed) u ORDER BY 1);
                fathers := ARRAY(
                    WITH r AS MATERIALIZED (SELECT unnest(reached) AS code)
                    SELECT DISTINCT p.father FROM r c CROSS JOIN LATERAL (%2$s) p(father)
                    WHERE p.father IS NOT NULL AND NOT EXISTS (SELECT 1 FROM r WHERE r.code = p.father) ORDER BY 1);
                SELECT array_agg(t.role_id), array_agg(t.unit_code) INTO wanted_roles, wanted_codes FROM (
                    WITH RECURSIVE tree(role_id, unit_code) AS (
                        SELECT r.role_id, r.unit_code::text FROM %1$I.quorvel_unit_rights r JOIN unnest(reached) c(code)
                            ON r.unit_code = c.code
                        WHERE only_role IS NULL OR r.role_id = only_role
                        UNION
                        SELECT k.role_id, c.code FROM unnest(reached) c(code)
                        CROSS JOIN LATERAL (%2$s) p(father)
                        JOIN %1$I.quorvel_role_units k ON k.unit_code = p.father
                        WHERE (only_role IS NULL OR k.role_id = only_role) AND p.father = ANY (fathers)
                        UNION
                        SELECT t.role_id, c.unit_code FROM tree t CROSS JOIN LATERAL (%3$s) c(unit_code))
                    SELECT role_id, unit_code FROM tree) t;
                gone := ARRAY(
                    WITH w AS MATERIALIZED (SELECT * FROM unnest(wanted_roles, wanted_codes) w(role_id, unit_code))
                    SELECT k.ctid FROM %1$I.quorvel_role_units k JOIN unnest(reached) c(code) ON k.unit_code = c.code
                    WHERE (only_role IS NULL OR k.role_id = only_role)
                      AND NOT EXISTS (SELECT 1 FROM w WHERE w.role_id = k.role_id AND w.unit_code = k.unit_code)
                    ORDER BY 1);
                EXIT WHEN (gone, fathers, reached) = (taken, taken_fathers, taken_reached);
                -- The rows it takes away, the kept units of the parents above the codes that it
                -- reads, and the rows of TBLUNIT among them that a synchronisation could remove.
                PERFORM %1$I.quorvel_take_rows(ARRAY['%1$I.quorvel_role_units', '%1$I.quorvel_role_units', '%1$I.tblunit']::regclass[],
                    '{unit_code,unit_code,unitid}',
                    ARRAY['x.ctid = ANY ($3)', 'x.unit_code = ANY ($1)' || CASE WHEN only_role IS NULL THEN ''
                          ELSE format(' AND x.role_id = %%s::oid', only_role::oid) END, %4$L],
                    '{UPDATE,KEY SHARE,KEY SHARE}', fathers, reached, gone);
                taken := gone;
                taken_fathers := fathers;
                taken_reached := reached;
            END LOOP;
            DELETE FROM %1$I.quorvel_role_units k WHERE k.ctid = ANY (gone);
            INSERT INTO %1$I.quorvel_role_units (role_id, unit_code)
                SELECT w.role_id, w.unit_code FROM unnest(wanted_roles, wanted_codes) w(role_id, unit_code)
                WHERE NOT EXISTS (SELECT 1 FROM %1$I.quorvel_role_units k WHERE k.role_id = w.role_id AND k.unit_code = w.unit_code)
                ON CONFLICT ON CONSTRAINT pk_quorvel_role_units DO NOTHING;
            -- A role that held every unit still does when it holds each unit the change reached;
            -- another may have come to hold them all.
            DELETE FROM %1$I.quorvel_whole_tree_roles w
                WHERE (only_role IS NULL OR w.role_id = only_role) AND EXISTS (
                    SELECT 1 FROM unnest(reached) c(code) WHERE EXISTS (%2$s) AND NOT EXISTS (
                        SELECT 1 FROM %1$I.quorvel_role_units k WHERE k.role_id = w.role_id AND k.unit_code = c.code));
            PERFORM %1$I.quorvel_find_whole_tree_roles(ARRAY(
                SELECT DISTINCT q.role_id FROM %1$I.quorvel_unit_rights q
                WHERE (only_role IS NULL OR q.role_id = only_role)
                  AND NOT EXISTS (SELECT 1 FROM %1$I.quorvel_whole_tree_roles w WHERE w.role_id = q.role_id)));
        END $b$ $f$,
        s, format(parents, 'c.code'), format(children, 't.unit_code'),
        CASE WHEN has_unit THEN format('x.unitid::text = ANY ($2) AND NOT EXISTS (SELECT 1 FROM %I.unit u '
                                       'WHERE u.unitid = x.unitid AND u.isvalid = 1)', s)
             ELSE 'false' END);

    -- The same for a change that walks the tree by other links than its leaves' and its units that
    -- go (an assignment, the inventory moving a unit with units below it): one such change at a
    -- time, so that each sees what the one before it committed.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_refresh_role_units(changed text[], only_role regrole)
        RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            PERFORM %1$I.quorvel_hold_role_units();
            PERFORM %1$I.quorvel_update_role_units(changed, only_role);
        END $b$ $f$, s);

    -- Every role's kept units made what their assignments and the tree give, changing only what
    -- differs.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_rebuild_role_units() RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            PERFORM %1$I.quorvel_hold_role_units();
            WITH wanted AS MATERIALIZED (
                    SELECT r.role_id, u.unit_code
                    FROM (SELECT DISTINCT q.role_id FROM %1$I.quorvel_unit_rights q) r
                    CROSS JOIN LATERAL %1$I.quorvel_units_of(r.role_id) u(unit_code)),
                gone AS (
                    DELETE FROM %1$I.quorvel_role_units k WHERE NOT EXISTS (
                        SELECT 1 FROM wanted w WHERE w.role_id = k.role_id AND w.unit_code = k.unit_code))
            INSERT INTO %1$I.quorvel_role_units (role_id, unit_code)
                SELECT w.role_id, w.unit_code FROM wanted w WHERE NOT EXISTS (
                    SELECT 1 FROM %1$I.quorvel_role_units k WHERE k.role_id = w.role_id AND k.unit_code = w.unit_code);
            PERFORM %1$I.quorvel_find_whole_tree_roles(NULL);
        END $b$ $f$, s);

    -- What a statement on a table of units changed of the tree: the codes whose links it made,
    -- took away or changed; a truncate, everything.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_follow_unit_links() RETURNS trigger
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            changed text[];
            met text[];
        BEGIN
            -- A code new to the inventory's Unit that a unit made in Quorvel holds under another
            -- parent is refused: handed over, the unit's rows would go to the other parent's
            -- clerks as their own. Each query names only the statement's own transition tables.
            IF TG_TABLE_NAME = 'unit' AND TG_OP = 'INSERT' THEN
                SELECT ARRAY[n.unitid::text, n.fatherid::text, b.fatherid::text] INTO met
                    FROM quorvel_new_units n JOIN %1$I.tblunit b ON b.unitid = n.unitid
                    WHERE b.fatherid IS DISTINCT FROM n.fatherid LIMIT 1;
            ELSIF TG_TABLE_NAME = 'unit' AND TG_OP = 'UPDATE' THEN
                SELECT ARRAY[n.unitid::text, n.fatherid::text, b.fatherid::text] INTO met
                    FROM quorvel_new_units n JOIN %1$I.tblunit b ON b.unitid = n.unitid
                    WHERE b.fatherid IS DISTINCT FROM n.fatherid
                      AND NOT EXISTS (SELECT 1 FROM quorvel_old_units o WHERE o.unitid = n.unitid) LIMIT 1;
            END IF;
            IF met IS NOT NULL THEN
                RAISE EXCEPTION USING ERRCODE = 'unique_violation',
                    MESSAGE = format('单位代码“%%s”在Quorvel中已是单位%%s下的单位，不能作为单位%%s下的单位加入单位表Unit：'
                                     '请数据库的所有者先处理Quorvel中的这个单位', met[1], coalesce(met[3], '（无上级）'),
                                     coalesce(met[2], '（无上级）'));
            END IF;
            IF NOT EXISTS (SELECT 1 FROM %1$I.quorvel_unit_rights) THEN
                RETURN NULL;
            END IF;
            IF TG_OP = 'TRUNCATE' THEN
                PERFORM %1$I.quorvel_rebuild_role_units();
                RETURN NULL;
            ELSIF TG_OP = 'INSERT' THEN
                changed := ARRAY(SELECT n.unitid::text FROM quorvel_new_units n);
            ELSIF TG_OP = 'DELETE' THEN
                changed := ARRAY(SELECT o.unitid::text FROM quorvel_old_units o);
            ELSE
                -- Most updates change no link (the audit's flags, a name).
                changed := ARRAY(
                    SELECT d.unit_code FROM (
                        (SELECT n.unitid::text, n.fatherid::text FROM quorvel_new_units n
                         EXCEPT ALL SELECT o.unitid::text, o.fatherid::text FROM quorvel_old_units o)
                        UNION ALL
                        (SELECT o.unitid::text, o.fatherid::text FROM quorvel_old_units o
                         EXCEPT ALL SELECT n.unitid::text, n.fatherid::text FROM quorvel_new_units n)) d(unit_code, father));
            END IF;
            -- TBLUNIT's link decides only for a code the inventory's Unit does not hold: the
            -- synchronisation, which makes TBLUNIT what Unit says, changes nobody's units.%2$s
            IF cardinality(changed) = 0 THEN
                RETURN NULL;
            ELSIF NOT EXISTS (SELECT 1 FROM unnest(changed) c(code) WHERE EXISTS (%3$s)
                              OR EXISTS (SELECT 1 FROM %1$I.quorvel_unit_rights r WHERE r.unit_code = c.code)) THEN
                PERFORM %1$I.quorvel_follow_leaves(changed);
            ELSIF TG_OP = 'DELETE' AND NOT EXISTS (SELECT 1 FROM unnest(changed) c(code) WHERE EXISTS (%4$s)) THEN
                -- Units gone with units below them (a unit made in Quorvel that the synchronisation
                -- removes, with the inventory's units under it) take only rights away, row by row.
                PERFORM %1$I.quorvel_update_role_units(changed, NULL);
            ELSE
                PERFORM %1$I.quorvel_refresh_role_units(changed, NULL);
            END IF;
            RETURN NULL;
        END $b$ $f$,
        s, CASE WHEN has_unit THEN format($l$
            IF TG_TABLE_NAME = 'tblunit' THEN
                changed := ARRAY(SELECT c.code FROM unnest(changed) c(code)
                                 WHERE NOT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid::text = c.code));
            END IF;$l$, s) ELSE '' END,
        format(children, 'c.code'), format(parents, 'c.code'));

    -- The caller's units, and the codes assigned to it (for the two views).
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_own_tree() RETURNS SETOF text
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            SELECT k.unit_code FROM %1$I.quorvel_role_units k WHERE k.role_id = %1$I.quorvel_session_role() $b$ $f$, s);
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_own_assigned() RETURNS SETOF text
        LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            SELECT r.unit_code::text FROM %1$I.quorvel_unit_rights r
            WHERE r.role_id = (SELECT o.oid FROM pg_roles o WHERE o.rolname = session_user) $b$ $f$, s);

    -- The first of the codes that is not the caller's, or none; the owner holds every unit. A
    -- missing code (NULL) is nobody's, named "NULL"; codes are compared as written, blanks and all.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_first_foreign(codes text[]) RETURNS text
        LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            IF EXISTS (SELECT 1 FROM unnest(codes) c WHERE c IS NULL) THEN
                RETURN 'NULL';
            END IF;
            IF %1$I.quorvel_caller_is_owner() OR %1$I.quorvel_caller_holds_every_unit() THEN
                RETURN NULL;
            END IF;
            RETURN (SELECT c FROM unnest(codes) c WHERE NOT EXISTS (
                        SELECT 1 FROM %1$I.quorvel_role_units k WHERE k.role_id = %1$I.quorvel_session_role() AND k.unit_code = c)
                    LIMIT 1);
        END $b$ $f$, s);

    -- Deletes the rows (their ids, as the caller's own select under the row policies found them)
    -- of a table with unit rows that are rows of the caller's units. The rows of the tables of
    -- units (with a parent link) go only by the synchronisation.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_delete_rows(target regclass, row_ids tid[]) RETURNS bigint
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            unit_column name;
            done bigint;
        BEGIN
            SELECT a.attname INTO unit_column
                FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
                WHERE c.oid = target AND c.relnamespace = %1$L::regnamespace AND c.relkind IN ('r', 'p')
                  AND c.relowner = (SELECT d.datdba FROM pg_database d WHERE d.datname = current_database())
                  AND c.relname NOT LIKE 'quorvel\_%%'
                  AND lower(a.attname) = 'unitid' AND a.attnum > 0 AND NOT a.attisdropped
                  AND NOT EXISTS (SELECT 1 FROM pg_attribute f WHERE f.attrelid = c.oid AND lower(f.attname) = 'fatherid'
                                  AND f.attnum > 0 AND NOT f.attisdropped);
            IF unit_column IS NULL THEN
                RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
                    MESSAGE = format('permission denied for table %%s', target);
            END IF;
            IF %1$I.quorvel_caller_is_owner() OR %1$I.quorvel_caller_holds_every_unit() THEN
                EXECUTE format('DELETE FROM %%s WHERE ctid = ANY ($1)', target) USING row_ids;
            ELSE
                EXECUTE format('DELETE FROM %%s WHERE ctid = ANY ($1) AND %%I::text IN (SELECT k.unit_code '
                               'FROM %1$I.quorvel_role_units k WHERE k.role_id = %1$I.quorvel_session_role())',
                               target, unit_column) USING row_ids;
            END IF;
            GET DIAGNOSTICS done = ROW_COUNT;
            RETURN done;
        END $b$ $f$, s);

    -- The lock of the units' work for the caller's transaction: all of them at once or none.
    -- Without wait, it gives the first unit another session holds and who that is. Waiting, it
    -- holds none of them while it waits: a try that finds one held lets go of those it had taken,
    -- waits for that one alone, lets it go and tries all again, so that a province's lock of every
    -- unit never holds the units before a clerk's one while it waits for it, nor do two sessions
    -- wait on each other in a ring. The statement's time limit bounds the wait. A unit another
    -- session holds is one whose row's locker is still at work, which the server's list of locks
    -- names.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_lock_units(codes text[], wait boolean)
        RETURNS TABLE (unit_code text, holder name, address text, port_known boolean)
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_column
        DECLARE
            foreign_unit text := %1$I.quorvel_first_foreign(codes);
            held text;
        BEGIN
            IF foreign_unit IS NOT NULL THEN
                RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
                    MESSAGE = format('用户“%%s”不能锁定单位%%s：它不是这个用户的单位', session_user, foreign_unit);
            END IF;
            IF EXISTS (SELECT 1 FROM unnest(codes) c WHERE NOT EXISTS (
                           SELECT 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = c)) THEN
                INSERT INTO %1$I.quorvel_unit_locks (unit_code) SELECT DISTINCT c FROM unnest(codes) c
                    ON CONFLICT ON CONSTRAINT pk_quorvel_unit_locks DO NOTHING;
            END IF;
            LOOP
                BEGIN
                    PERFORM 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = ANY (codes) FOR UPDATE NOWAIT;
                    RAISE EXCEPTION USING ERRCODE = 'QV002';
                EXCEPTION WHEN SQLSTATE 'QV002' THEN
                    -- All free a moment ago: taken again in the caller's transaction itself, in their
                    -- order, so that the server's list of locks names their holder and two sessions
                    -- that meet in that moment wait for each other in no ring.
                    PERFORM 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = ANY (codes) ORDER BY l.unit_code FOR UPDATE;
                    RETURN;
                WHEN lock_not_available THEN
                    -- Those taken before the one held go with the try.
                    NULL;
                END;
                held := (SELECT l.unit_code FROM %1$I.quorvel_unit_locks l
                         JOIN pg_locks k ON k.locktype = 'transactionid' AND k.transactionid = l.xmax AND k.granted
                         WHERE l.unit_code = ANY (codes) AND k.pid <> pg_backend_pid() ORDER BY l.unit_code LIMIT 1);
                IF NOT wait THEN
                    RETURN QUERY
                        SELECT l.unit_code, a.usename, coalesce(host(a.client_addr), ''), a.client_port IS NOT NULL
                        FROM %1$I.quorvel_unit_locks l
                        JOIN pg_locks k ON k.locktype = 'transactionid' AND k.transactionid = l.xmax AND k.granted
                        JOIN pg_stat_activity a ON a.pid = k.pid
                        WHERE l.unit_code = held AND k.pid <> pg_backend_pid() LIMIT 1;
                    -- Released before it could be named: the caller's wait takes it at once.
                    IF NOT FOUND THEN
                        RETURN QUERY SELECT NULL::text, NULL::name, ''::text, false;
                    END IF;
                    RETURN;
                END IF;
                IF held IS NULL THEN
                    -- Let go between the try and the look: tried again after a moment.
                    PERFORM pg_sleep(0.01);
                    CONTINUE;
                END IF;
                BEGIN
                    PERFORM 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = held FOR UPDATE;
                    -- Had: let go again, and try again.
                    RAISE EXCEPTION USING ERRCODE = 'QV001';
                EXCEPTION WHEN SQLSTATE 'QV001' THEN
                    NULL;
                END;
            END LOOP;
        END $b$ $f$, s);

    -- TBLUNIT of the caller's units made what the inventory's valid units are, each unit's flags
    -- kept; the declaration rows of a unit that is gone go with it.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_sync_units() RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            everything boolean := %1$I.quorvel_caller_is_owner();
            mine text[] := CASE WHEN %1$I.quorvel_caller_is_owner() THEN '{}'::text[] ELSE ARRAY(SELECT %1$I.quorvel_own_tree()) END;
            going text := CASE WHEN everything THEN 'true' ELSE 'x.unitid::text = ANY ($1)' END ||
                          ' AND NOT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = x.unitid AND u.isvalid = 1)';
            changing text := CASE WHEN everything THEN 'true' ELSE 'x.unitid::text = ANY ($1)' END ||
                          ' AND EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = x.unitid AND u.isvalid = 1 AND '
                          '(x.unitname::text, x.unittype::text, x.grade::text, x.fatherid::text) IS DISTINCT FROM '
                          '(u.unitname::text, u.unittype::text, u.grade::text, u.fatherid::text))';
            waits text := current_setting('lock_timeout');
        BEGIN
            IF to_regclass('%1$I.unit') IS NULL THEN
                RAISE EXCEPTION '数据库中没有清查系统的单位表Unit';
            END IF;
            -- The rows it changes are held first, asked for again and again rather than queued for
            -- behind a session that adds a unit below one of them or works on one: the units that
            -- go with their declaration rows, and the units the inventory changed. Meanwhile it
            -- holds none of them, so no other county waits behind it for a clerk of one.
            PERFORM %1$I.quorvel_take_rows(
                ARRAY['%1$I.tblunit', '%1$I.tblunit', '%1$I.tblasde', '%1$I.tbldetail']::regclass[], '{unitid,unitid,unitid,unitid}',
                ARRAY[going, changing, going, going], '{UPDATE,NO KEY UPDATE,UPDATE,UPDATE}', mine, NULL, NULL);
            -- What it could still meet (a unit of the inventory whose code a clerk is adding in
            -- Quorvel at the same moment) it waits for no longer than it asked.
            PERFORM set_config('lock_timeout', CASE WHEN waits = '0' THEN '5s' ELSE waits END, true);
            DELETE FROM %1$I.tblunit b
                WHERE (everything OR b.unitid::text IN (SELECT unnest(mine)))
                  AND NOT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = b.unitid AND u.isvalid = 1);
            UPDATE %1$I.tblunit b SET unitname = u.unitname, unittype = u.unittype, grade = u.grade, fatherid = u.fatherid
                FROM %1$I.unit u
                WHERE u.unitid = b.unitid AND u.isvalid = 1 AND (everything OR b.unitid::text IN (SELECT unnest(mine)))
                  AND (b.unitname::text, b.unittype::text, b.grade::text, b.fatherid::text)
                      IS DISTINCT FROM (u.unitname::text, u.unittype::text, u.grade::text, u.fatherid::text);
            INSERT INTO %1$I.tblunit (unitid, unitname, unittype, grade, fatherid)
                SELECT u.unitid, u.unitname, u.unittype, u.grade, u.fatherid FROM %1$I.unit u
                WHERE u.isvalid = 1 AND (everything OR u.unitid::text IN (SELECT unnest(mine)))
                  AND NOT EXISTS (SELECT 1 FROM %1$I.tblunit b WHERE b.unitid = u.unitid);
            DELETE FROM %1$I.tblasde a WHERE (everything OR a.unitid::text IN (SELECT unnest(mine)))
                AND NOT EXISTS (SELECT 1 FROM %1$I.tblunit b WHERE b.unitid = a.unitid);
            DELETE FROM %1$I.tbldetail a WHERE (everything OR a.unitid::text IN (SELECT unnest(mine)))
                AND NOT EXISTS (SELECT 1 FROM %1$I.tblunit b WHERE b.unitid = a.unitid);
            INSERT INTO %1$I.quorvel_unit_locks (unit_code)
                SELECT b.unitid::text FROM %1$I.tblunit b WHERE NOT EXISTS (
                    SELECT 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = b.unitid::text);
            PERFORM set_config('lock_timeout', waits, true);
        END $b$ $f$, s);

    -- A new unit below one of the caller's. Its code is its father's code and more, as the unit
    -- codes are built, of digits and letters only: so no clerk takes ahead a code that the
    -- inventory will give another county's unit, and a code outside his own units' codes gets one
    -- answer whether or not it exists. Within them the code must exist nowhere: not as a unit, a
    -- parent, an assignment, a lock or a unit of any row; every code that does is refused in the
    -- same words.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_add_unit(code text, name text, father text, unit_type text, grade integer)
        RETURNS void
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            t record;
            used boolean;
            known boolean;
            waits text;
        BEGIN
            IF coalesce(code, '') = '' THEN
                RAISE EXCEPTION '单位代码为空';
            END IF;
            -- A role that holds every unit holds no unit that is not there.
            known := EXISTS (SELECT 1 FROM %1$I.tblunit b WHERE b.unitid = father);
            IF NOT known AND to_regclass('%1$I.unit') IS NOT NULL THEN
                EXECUTE 'SELECT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = $1)' INTO known USING father;
            END IF;
            IF %1$I.quorvel_first_foreign(ARRAY[father]) IS NOT NULL OR NOT known THEN
                RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
                    MESSAGE = format('用户“%%s”不能在单位%%s下新建单位：它不是这个用户的单位', session_user,
                                     coalesce(father, 'NULL'));
            END IF;
            IF length(code) <= length(father) OR left(code, length(father)) <> father THEN
                RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege',
                    MESSAGE = format('单位代码“%%s”不能用于单位%%s下的新单位：新单位的代码由上级单位的代码加上后面的代码组成',
                                     code, father);
            END IF;
            -- Only the characters the unit codes are made of: a zero-width or right-to-left mark
            -- would show the code as another unit's. Named by its code point, as the program does.
            IF code !~ '^[0-9A-Za-z]+$' THEN
                RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
                    MESSAGE = (SELECT format('新单位的代码不能含有字符U+%%s（第%%s个字符）：单位代码只由数字和字母组成',
                                             upper(lpad(to_hex(ascii(x.c)), 4, '0')), x.n)
                               FROM regexp_split_to_table(code, '') WITH ORDINALITY x(c, n)
                               WHERE x.c !~ '^[0-9A-Za-z]$' ORDER BY x.n LIMIT 1);
            END IF;
            used := EXISTS (SELECT 1 FROM %1$I.quorvel_unit_rights r WHERE r.unit_code = code)
                 OR EXISTS (SELECT 1 FROM %1$I.quorvel_unit_locks l WHERE l.unit_code = code)
                 OR EXISTS (SELECT 1 FROM %1$I.tblunit b WHERE b.unitid = code OR b.fatherid = code);
            FOR t IN
                SELECT c.relname, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
                WHERE c.relnamespace = %1$L::regnamespace AND c.relkind IN ('r', 'p') AND lower(a.attname) = 'unitid'
                  AND a.attnum > 0 AND NOT a.attisdropped AND c.relname NOT LIKE 'quorvel\_%%'
            LOOP
                EXIT WHEN used;
                EXECUTE format('SELECT EXISTS (SELECT 1 FROM %%I.%%I WHERE %%I = $1)', %1$L, t.relname, t.attname)
                    INTO used USING code;
            END LOOP;
            IF NOT used AND to_regclass('%1$I.unit') IS NOT NULL THEN
                EXECUTE 'SELECT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.fatherid = $1)' INTO used USING code;
            END IF;
            IF used THEN
                RAISE EXCEPTION '单位代码“%%”已被使用，不能用于新的单位', code;
            END IF;
            -- The lock's row first, not waited for: a code that another session is adding is in use
            -- while it does, and nobody queues behind a clerk idling with it.
            waits := current_setting('lock_timeout');
            BEGIN
                PERFORM set_config('lock_timeout', '1ms', true);
                INSERT INTO %1$I.quorvel_unit_locks (unit_code) VALUES (code);
            EXCEPTION WHEN unique_violation OR lock_not_available THEN
                RAISE EXCEPTION '单位代码“%%”已被使用，不能用于新的单位', code;
            END;
            PERFORM set_config('lock_timeout', waits, true);
            -- Not in a part of the transaction of its own, so that the locks its kept units take
            -- name their holder.
            INSERT INTO %1$I.tblunit (unitid, unitname, unittype, grade, fatherid, unitflag, xcheckflag, scheckflag)
                VALUES (code, name, unit_type, grade, father, 0, 0, 0);
        END $b$ $f$, s);

    -- Each login's tries at operators' passwords, counted where no rollback or cancel takes them
    -- back: two sequences of the login's own, its failures (a try broken off in its wait among
    -- them) and the time of its last try (milliseconds since 1970). A login that has none (not
    -- made a clerk by the owner) counts in the pair of the empty name, shared by all such.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_try_counts(who name) RETURNS regclass[]
        LANGUAGE sql STABLE SET search_path = %1$I, pg_temp AS $b$
            SELECT ARRAY[to_regclass(format('%%I.%%I', %1$L, 'quorvel_failed_' || md5(who))),
                         to_regclass(format('%%I.%%I', %1$L, 'quorvel_tried_' || md5(who)))] $b$ $f$, s);
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_make_try_counts(who name) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            counter text;
        BEGIN
            FOREACH counter IN ARRAY ARRAY['quorvel_failed_' || md5(who), 'quorvel_tried_' || md5(who)] LOOP
                CONTINUE WHEN to_regclass(format('%%I.%%I', %1$L, counter)) IS NOT NULL;
                EXECUTE format('CREATE SEQUENCE %%I.%%I', %1$L, counter);
                EXECUTE format('REVOKE ALL ON SEQUENCE %%I.%%I FROM PUBLIC', %1$L, counter);
            END LOOP;
        END $b$ $f$, s);
    PERFORM quorvel_make_try_counts('');
    PERFORM quorvel_make_try_counts(r.rolname) FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid
        WHERE m.roleid = to_regrole(quote_ident(clerks));

    -- A login role made a clerk of the database, the owner's alone: a member of the clerks' group,
    -- with a limit of its connections (8, unless it has one), so that no clerk takes the slots the
    -- others need. Made when missing, with the password given. Only this needs the owner's
    -- CREATEROLE; a role made so is assigned its units without it.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_make_clerk(role text, password text DEFAULT NULL) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            may boolean := (SELECT r.rolcreaterole FROM pg_roles r WHERE r.rolname = current_user);
        BEGIN
            IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = role) THEN
                IF NOT may THEN
                    RAISE EXCEPTION '所有者“%%”无权建立用户（须有CREATEROLE权限）', current_user;
                END IF;
                EXECUTE format('CREATE ROLE %%I LOGIN CONNECTION LIMIT 8 PASSWORD %%L IN ROLE %%I', role, password, %2$L);
                PERFORM %1$I.quorvel_make_try_counts(role);
                RETURN;
            END IF;
            IF (SELECT r.rolconnlimit FROM pg_roles r WHERE r.rolname = role) < 0 THEN
                IF NOT may THEN
                    RAISE EXCEPTION '用户“%%”的连接数没有上限，所有者“%%”又无权设定（须有CREATEROLE权限）：请先执行 ALTER ROLE %% CONNECTION LIMIT 8，再为它分配单位',
                        role, current_user, quote_ident(role);
                END IF;
                EXECUTE format('ALTER ROLE %%I CONNECTION LIMIT 8', role);
            END IF;
            IF NOT pg_has_role(role, %2$L, 'MEMBER') THEN
                IF NOT may THEN
                    RAISE EXCEPTION '用户“%%”还不是数据库的用户组“%%”的成员，所有者“%%”又无权使它成为（须有CREATEROLE权限）：请先执行 GRANT %% TO %%，再为它分配单位',
                        role, %2$L, current_user, quote_ident(%2$L), quote_ident(role);
                END IF;
                EXECUTE format('GRANT %%I TO %%I', %2$L, role);
            END IF;
            PERFORM %1$I.quorvel_make_try_counts(role);
        END $b$ $f$, s, clerks);

    -- The assignments, the owner's alone; the role is made a clerk first.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_assign_unit(role text, unit_code text) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            id oid := (SELECT oid FROM pg_roles WHERE rolname = role);
        BEGIN
            IF id IS NULL THEN
                RAISE EXCEPTION '服务器上没有用户“%%”', role;
            END IF;
            IF coalesce(unit_code, '') = '' THEN
                RAISE EXCEPTION '单位代码为空';
            END IF;
            IF NOT %1$I.quorvel_unit_exists(unit_code) THEN
                RAISE WARNING '还没有代码为“%%”的单位；用户“%%”在它出现后才能处理它', unit_code, role;
            END IF;
            PERFORM %1$I.quorvel_make_clerk(role);
            INSERT INTO %1$I.quorvel_unit_rights AS r (role_id, unit_code) VALUES (id::regrole, unit_code)
                ON CONFLICT ON CONSTRAINT pk_quorvel_unit_rights DO NOTHING;
            IF FOUND THEN
                PERFORM %1$I.quorvel_refresh_role_units(ARRAY[unit_code], id::regrole);
            END IF;
        END $b$ $f$, s);
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_withdraw_unit(role text, unit_code text) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        BEGIN
            DELETE FROM %1$I.quorvel_unit_rights r
                WHERE r.role_id = (SELECT oid FROM pg_roles WHERE rolname = role) AND r.unit_code = unit_code;
            IF NOT FOUND THEN
                RAISE WARNING '用户“%%”没有分配单位“%%”', role, unit_code;
            ELSE
                PERFORM %1$I.quorvel_refresh_role_units(ARRAY[unit_code], (SELECT oid FROM pg_roles WHERE rolname = role)::regrole);
            END IF;
        END $b$ $f$, s);

    -- An operator's password is checked without its stored hash leaving the server: the program
    -- asks for the stored form's salt, derives the hash of the password typed and asks whether
    -- it is the stored one.
    -- A wrong try costs the login that sends it, not the operator: each try counts against the
    -- login before its answer, where no rollback takes it back, so a try broken off in its wait
    -- counts too. After three failures of a login its next try waits until a second more than the
    -- failures before it (half a minute at most) has passed since its last try: guessing from psql
    -- goes no faster than an operator typing, and once the tries stop the login's wait runs out
    -- within that half minute. Another login's right password never waits for them. A right
    -- try takes back only its own count; a quarter of an hour without tries sets the count back.
    -- Each answered try is written into quorvel_password_record; the owner reads each login's
    -- count, its last try and the wait of its next in quorvel_password_senders().
    IF to_regclass('operator') IS NOT NULL THEN
        -- The earlier count per operator, which let one login's wrong tries keep every other login
        -- waiting for that operator.
        IF EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = 'operator'::regclass AND g.tgname = 'quorvel_password_tries') THEN
            waiting_on := 'operator';
            DROP TRIGGER quorvel_password_tries ON operator;
        END IF;
        DROP FUNCTION IF EXISTS quorvel_make_password_tries(), quorvel_password_tries(text), quorvel_password_failures();
        FOR t IN SELECT c.relname FROM pg_class c WHERE c.relnamespace = s::regnamespace AND c.relkind = 'S'
                 AND c.relname LIKE 'quorvel\_tries\_%' LOOP
            EXECUTE format('DROP SEQUENCE %I', t.relname);
        END LOOP;

        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION quorvel_operator_salt(operator_id text) RETURNS text
            LANGUAGE sql STABLE SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
                SELECT substring(o.pw::text FROM '^(pbkdf2-sha256\$[0-9]+\$[^$]+\$)')
                FROM %1$I.operator o WHERE o.operatorid::text = operator_id $b$ $f$, s);
        -- The seconds a login's next try waits, from its failures and its last try (both as its
        -- counts hold them) at the given moment, in milliseconds since 1970.
        CREATE OR REPLACE FUNCTION quorvel_try_wait(failures bigint, last_try bigint, at bigint) RETURNS numeric
            LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $b$
                SELECT CASE WHEN failures < 3 THEN 0
                            ELSE greatest(0, least(failures - 2, 30) - (at - last_try) / 1000.0) END $b$;
        -- A login's counts as they stand: failures and the last try.
        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION quorvel_try_counts_now(counts regclass[], OUT failures bigint, OUT last_try bigint)
            LANGUAGE plpgsql STABLE SET search_path = %1$I, pg_temp AS $b$
            BEGIN
                EXECUTE format('SELECT (SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %%s), '
                               '(SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %%s)', counts[1], counts[2])
                    INTO failures, last_try;
            END $b$ $f$, s);
        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION quorvel_operator_password_is(operator_id text, hash text) RETURNS boolean
            LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            DECLARE
                counts regclass[] := %1$I.quorvel_try_counts(session_user);
                now_ms bigint := (extract(epoch FROM clock_timestamp()) * 1000)::bigint;
                before record;
                failed bigint;
                wait numeric;
                right_one boolean;
            BEGIN
                IF counts[1] IS NULL OR counts[2] IS NULL THEN
                    counts := %1$I.quorvel_try_counts('');
                END IF;
                SELECT * INTO before FROM %1$I.quorvel_try_counts_now(counts);
                IF now_ms - before.last_try > 15 * 60 * 1000 THEN
                    PERFORM setval(counts[1], 1, false);
                END IF;
                failed := nextval(counts[1]) - 1;
                PERFORM setval(counts[2], now_ms);
                wait := %1$I.quorvel_try_wait(failed, before.last_try, now_ms);
                IF wait > 0 THEN
                    PERFORM pg_sleep(wait);
                END IF;
                right_one := coalesce((SELECT bool_or(o.pw::text = %1$I.quorvel_operator_salt(operator_id) || hash)
                                       FROM %1$I.operator o WHERE o.operatorid::text = operator_id), false);
                IF right_one THEN
                    PERFORM setval(counts[1], greatest(failed, 1), failed > 0);
                END IF;
                INSERT INTO %1$I.quorvel_password_record (tried_at, tried_by, client_addr, operator_id, right_one)
                    VALUES (statement_timestamp(), session_user, inet_client_addr(), operator_id, right_one);
                RETURN right_one;
            END $b$ $f$, s);
        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION quorvel_password_senders()
            RETURNS TABLE (tried_by name, failures bigint, last_try timestamptz, next_wait numeric)
            LANGUAGE plpgsql STABLE SET search_path = %1$I, pg_temp AS $b$
            DECLARE
                who name;
                counts regclass[];
                now_ms bigint := (extract(epoch FROM clock_timestamp()) * 1000)::bigint;
                c record;
            BEGIN
                FOR who IN SELECT '' UNION SELECT r.rolname FROM pg_roles r ORDER BY 1 LOOP
                    counts := %1$I.quorvel_try_counts(who);
                    CONTINUE WHEN counts[1] IS NULL OR counts[2] IS NULL;
                    SELECT * INTO c FROM %1$I.quorvel_try_counts_now(counts);
                    CONTINUE WHEN c.last_try = 0;
                    tried_by := who;
                    failures := CASE WHEN now_ms - c.last_try > 15 * 60 * 1000 THEN 0 ELSE c.failures END;
                    last_try := to_timestamp(c.last_try / 1000.0);
                    next_wait := round(%1$I.quorvel_try_wait(failures, c.last_try, now_ms), 1);
                    RETURN NEXT;
                END LOOP;
            END $b$ $f$, s);
        REVOKE ALL ON FUNCTION quorvel_operator_salt(text), quorvel_operator_password_is(text, text),
            quorvel_try_wait(bigint, bigint, bigint), quorvel_try_counts_now(regclass[]), quorvel_password_senders() FROM PUBLIC;
        EXECUTE format('GRANT EXECUTE ON FUNCTION quorvel_operator_salt(text), quorvel_operator_password_is(text, text) TO %I', clerks);
    END IF;

    REVOKE ALL ON FUNCTION quorvel_session_role(), quorvel_gave_up(timestamptz), quorvel_sessions_named(integer[]),
        quorvel_try_counts(name), quorvel_make_try_counts(name),
        quorvel_rows_free(regclass, name, text, text, text[], text[], tid[]),
        quorvel_take_rows(regclass[], name[], text[], text[], text[], text[], tid[]),
        quorvel_update_role_units(text[], regrole),
        quorvel_hold_role_units(), quorvel_follow_leaves(text[]),
        quorvel_caller_is_owner(), quorvel_units_of(oid), quorvel_units_below(text[]),
        quorvel_find_whole_tree_roles(regrole[]), quorvel_caller_holds_every_unit(), quorvel_refresh_role_units(text[], regrole),
        quorvel_rebuild_role_units(),
        quorvel_follow_unit_links(), quorvel_own_tree(), quorvel_own_assigned(),
        quorvel_first_foreign(text[]), quorvel_delete_rows(regclass, tid[]), quorvel_lock_units(text[], boolean),
        quorvel_sync_units(), quorvel_add_unit(text, text, text, text, integer), quorvel_assign_unit(text, text),
        quorvel_make_clerk(text, text),
        quorvel_withdraw_unit(text, text) FROM PUBLIC;
    EXECUTE format('GRANT EXECUTE ON FUNCTION quorvel_session_role(), quorvel_own_tree(), quorvel_own_assigned(), '
                   'quorvel_delete_rows(regclass, tid[]), quorvel_lock_units(text[], boolean), quorvel_sync_units(), '
                   'quorvel_add_unit(text, text, text, text, integer) TO %I', clerks);

    -- The kept units follow every change of the tables of units, whoever makes it; a trigger is
    -- made only where it is missing, as making one waits for every clerk's write. Then they are
    -- made what the assignments give, which a run that finds them so leaves alone.
    FOR t IN SELECT c.oid, c.relname FROM pg_class c
             WHERE c.oid IN (to_regclass('tblunit'), to_regclass('unit'))
    LOOP
        FOR marker, columns IN SELECT * FROM (VALUES
                ('quorvel_units_insert', 'AFTER INSERT ON %I REFERENCING NEW TABLE AS quorvel_new_units'),
                ('quorvel_units_update', 'AFTER UPDATE ON %I REFERENCING OLD TABLE AS quorvel_old_units '
                                         'NEW TABLE AS quorvel_new_units'),
                ('quorvel_units_delete', 'AFTER DELETE ON %I REFERENCING OLD TABLE AS quorvel_old_units'),
                ('quorvel_units_truncate', 'AFTER TRUNCATE ON %I')) v
        LOOP
            CONTINUE WHEN EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = t.oid AND g.tgname = marker
                                  AND g.tgfoid = 'quorvel_follow_unit_links'::regproc);
            waiting_on := t.relname;
            EXECUTE format('DROP TRIGGER IF EXISTS %I ON %I', marker, t.relname);
            EXECUTE format('CREATE TRIGGER %I ' || columns || ' FOR EACH STATEMENT EXECUTE FUNCTION quorvel_follow_unit_links()',
                           marker, t.relname);
        END LOOP;
    END LOOP;
    waiting_on := 'quorvel_role_units';
    PERFORM quorvel_rebuild_role_units();

    -- The record's table of each table with unit rows: a row per change, unit and side (O before,
    -- N after) holding those rows as one array of the table's record type quorvel_row_<table>, its
    -- columns each of their type without a length or scale (so that a widened column's rows still
    -- go in); an update's old and new rows stand at the same places, in the order of the table's
    -- key. The type and the table are made, or given the table's new or changed columns, only
    -- where they differ: unchanged ones wait for no clerk. The view's part of each reads the rows
    -- back as the table's row literals, old and new side by side.
    FOR t IN
        SELECT c.oid, c.relname, a.attname AS unit_column, format_type(a.atttypid, NULL) AS unit_type
        FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND lower(a.attname) = 'unitid'
                                             AND a.attnum > 0 AND NOT a.attisdropped
        WHERE c.relnamespace = s::regnamespace AND c.relkind IN ('r', 'p') AND c.relname NOT LIKE 'quorvel\_%'
          AND c.relowner = to_regrole(quote_ident(current_user))
        ORDER BY c.relname
    LOOP
        rows_table := 'quorvel_rows_' || t.relname;
        row_type := 'quorvel_row_' || t.relname;
        IF to_regtype(quote_ident(row_type)) IS NULL THEN
            EXECUTE format('CREATE TYPE %I AS ()', row_type);
        END IF;
        FOR col IN
            SELECT a.attname, format_type(a.atttypid, NULL) AS type, r.attnum IS NULL AS missing
            FROM pg_attribute a
            LEFT JOIN pg_attribute r ON r.attrelid = (SELECT y.typrelid FROM pg_type y WHERE y.oid = to_regtype(quote_ident(row_type)))
                                     AND r.attname = a.attname AND r.attnum > 0 AND NOT r.attisdropped
            WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped
              AND (r.attnum IS NULL OR r.atttypid <> a.atttypid)
            ORDER BY a.attnum
        LOOP
            waiting_on := rows_table;
            IF col.missing THEN
                EXECUTE format('ALTER TYPE %I ADD ATTRIBUTE %I %s', row_type, col.attname, col.type);
            ELSE
                -- A type in use keeps its columns' types: the rows wait as their literals meanwhile.
                EXECUTE format('ALTER TABLE %I ALTER COLUMN quorvel_rows TYPE text[] USING quorvel_rows::text[]', rows_table);
                EXECUTE format('ALTER TYPE %I ALTER ATTRIBUTE %I TYPE %s', row_type, col.attname, col.type);
                EXECUTE format('ALTER TABLE %I ALTER COLUMN quorvel_rows TYPE %I[] USING quorvel_rows::%I[]',
                               rows_table, row_type, row_type);
            END IF;
        END LOOP;
        IF to_regclass(quote_ident(rows_table)) IS NULL THEN
            EXECUTE format('CREATE TABLE %I (quorvel_change bigint NOT NULL, quorvel_unit %s, '
                           'quorvel_side char(1) NOT NULL, quorvel_rows %I[]%s NOT NULL)',
                           rows_table, t.unit_type, row_type, compression);
            -- The record grows in the order of its changes' numbers: a range index costs next to nothing.
            EXECUTE format('CREATE INDEX %I ON %I USING brin (quorvel_change)', rows_table || '_change', rows_table);
            -- Statistics of the arrays would have the server unpack every recorded row for no plan.
            EXECUTE format('ALTER TABLE %I ALTER COLUMN quorvel_rows SET STATISTICS 0', rows_table);
        END IF;
        EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', rows_table);
        EXECUTE format('REVOKE ALL ON TYPE %I FROM PUBLIC', row_type);
        SELECT string_agg(format('x.%I', a.attname), ', ' ORDER BY a.attnum) INTO row_columns
            FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped;

        -- An insert keeps only the keys of its rows, a row per change and unit of quorvel_keys_<table>
        -- holding an array per key column: each row itself is the table's, or the row before of the
        -- first later change of its key, which the record keeps whole (a truncate's too). Writing
        -- every collected row a second time would cost a collection half its time again. A table
        -- without a primary key keeps an insert's rows whole.
        SELECT coalesce(array_agg(a.attname ORDER BY k.ord), '{}'),
               coalesce(array_agg(a.attname ORDER BY k.ord) FILTER (WHERE a.attname <> t.unit_column), '{}'),
               coalesce(array_agg(format_type(a.atttypid, NULL) ORDER BY k.ord) FILTER (WHERE a.attname <> t.unit_column), '{}')
            INTO primary_key, key_names, key_types
            FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord)
            JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
            WHERE i.indrelid = t.oid AND i.indisprimary;
        table_keys := table_keys || jsonb_build_object(t.relname, to_jsonb(primary_key));
        IF cardinality(primary_key) > 0 THEN
            keys_table := 'quorvel_keys_' || t.relname;
            IF to_regclass(quote_ident(keys_table)) IS NULL THEN
                EXECUTE format('CREATE TABLE %I (quorvel_change bigint NOT NULL, quorvel_unit %s, '
                               'quorvel_count integer NOT NULL)', keys_table, t.unit_type);
                EXECUTE format('CREATE INDEX %I ON %I USING brin (quorvel_change)', keys_table || '_change', keys_table);
            END IF;
            -- A unit's keys stay in their row up to a page: cut into a side table, a collection's
            -- would cost it a write per piece and an index entry for each.
            IF NOT coalesce((SELECT 'toast_tuple_target=8160' = ANY (c.reloptions) FROM pg_class c
                             WHERE c.oid = to_regclass(quote_ident(keys_table))), false) THEN
                waiting_on := keys_table;
                EXECUTE format('ALTER TABLE %I SET (toast_tuple_target = 8160)', keys_table);
            END IF;
            FOR i IN 1 .. coalesce(cardinality(key_names), 0) LOOP
                IF NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = to_regclass(quote_ident(keys_table))
                               AND a.attname = key_names[i] AND NOT a.attisdropped) THEN
                    waiting_on := keys_table;
                    EXECUTE format('ALTER TABLE %I ADD COLUMN %I %s[]', keys_table, key_names[i], key_types[i]);
                END IF;
            END LOOP;
            EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', keys_table);
            -- Each key with the earliest later row before of its unit and key, else the table's row.
            changes_parts := changes_parts || format(
                'SELECT %1$L::name AS table_name, k.change_id, k.unit::text AS unit_code, NULL::text AS old_row, '
                'coalesce(k.row_text, (SELECT ROW(%2$s)::text FROM %3$I.%4$I c WHERE c.%5$I = k.unit%6$s)) AS new_row '
                'FROM (SELECT DISTINCT ON (r.quorvel_change, r.quorvel_unit, k.quorvel_pair) r.quorvel_change AS change_id, '
                'r.quorvel_unit AS unit%7$s, CASE WHEN x.quorvel_change IS NOT NULL THEN ROW(%8$s)::text END AS row_text FROM %3$I.%9$I r CROSS JOIN LATERAL %10$s '
                'LEFT JOIN (SELECT o.quorvel_change, o.quorvel_unit, x.* FROM %3$I.%11$I o CROSS JOIN LATERAL '
                'unnest(o.quorvel_rows) AS x WHERE o.quorvel_side = ''O'') x ON x.quorvel_unit = r.quorvel_unit'
                '%12$s AND x.quorvel_change > r.quorvel_change ORDER BY r.quorvel_change, r.quorvel_unit, '
                'k.quorvel_pair, x.quorvel_change) k UNION ALL ',
                t.relname,
                (SELECT string_agg(format('c.%I', a.attname), ', ' ORDER BY a.attnum)
                   FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped),
                s, t.relname, t.unit_column,
                (SELECT string_agg(format(' AND c.%1$I = k.%1$I', n), '') FROM unnest(key_names) n),
                (SELECT string_agg(format(', k.%I', n), '') FROM unnest(key_names) n),
                row_columns, keys_table,
                CASE WHEN cardinality(key_names) = 0 THEN 'generate_series(1, r.quorvel_count) AS k(quorvel_pair)'
                     ELSE format('unnest(%s) WITH ORDINALITY AS k(%s, quorvel_pair)',
                                 (SELECT string_agg(format('r.%I', n), ', ') FROM unnest(key_names) n),
                                 (SELECT string_agg(format('%I', n), ', ') FROM unnest(key_names) n)) END,
                rows_table,
                (SELECT string_agg(format(' AND x.%1$I = k.%1$I', n), '') FROM unnest(key_names) n));
        END IF;
        unit_rows := format('SELECT r.quorvel_change AS change_id, r.quorvel_unit::text AS unit_code, '
                            'x.ordinality AS quorvel_pair, ROW(%3$s)::text AS row_text FROM %1$I.%2$I r '
                            'CROSS JOIN LATERAL unnest(r.quorvel_rows) WITH ORDINALITY AS x '
                            'WHERE r.quorvel_side = ', s, rows_table, row_columns);
        changes_parts := changes_parts || format(
            'SELECT %1$L::name AS table_name, coalesce(o.change_id, n.change_id) AS change_id, '
            'coalesce(o.unit_code, n.unit_code) AS unit_code, o.row_text AS old_row, n.row_text AS new_row '
            'FROM (%2$s''O'') o FULL JOIN (%2$s''N'') n ON n.change_id = o.change_id AND n.unit_code = o.unit_code '
            'AND n.quorvel_pair = o.quorvel_pair UNION ALL ', t.relname, unit_rows);
    END LOOP;

    -- The views of a role's own units, replaced only when their text changed (a view in use would
    -- make the run wait). Dropping an older form drops the policies that read it: they are made
    -- again below.
    -- The record shows a changed row per line, to the owner alone; an update's rows paired in the
    -- order of the table's key.
    FOR t IN SELECT * FROM (VALUES
            ('quorvel_own_units', format('SELECT u AS unit_code FROM %I.quorvel_own_assigned() u', s), true),
            ('quorvel_own_whole_tree', format('SELECT w.role_id FROM %1$I.quorvel_whole_tree_roles w '
                                              'WHERE w.role_id = %1$I.quorvel_session_role()', s), true),
            ('quorvel_own_unit_tree', format('SELECT k.unit_code FROM %1$I.quorvel_role_units k '
                                             'WHERE k.role_id = %1$I.quorvel_session_role()', s), true),
            ('quorvel_changes', format(
                'SELECT r.changed_at, r.changed_by, r.client_addr, r.transaction_id, r.table_name, r.operation, '
                'r.unit_code, x.old_row, x.new_row, r.change_id FROM %1$I.quorvel_change_record r LEFT JOIN (%2$s'
                'SELECT table_name, change_id, unit_code::text, max(row_text) FILTER (WHERE side = ''O''), '
                'max(row_text) FILTER (WHERE side = ''N'') FROM %1$I.quorvel_rows_as_text '
                'GROUP BY change_id, table_name, unit_code, pair) x ON x.change_id = r.change_id '
                'AND x.table_name = r.table_name AND coalesce(x.unit_code, '''') = coalesce(r.unit_code::text, '''')',
                s, changes_parts),
             false)) v(name, body, everyone)
    LOOP
        marker := 'quorvel ' || md5(t.body);
        IF obj_description(to_regclass(t.name), 'pg_class') IS DISTINCT FROM marker THEN
            waiting_on := t.name;
            EXECUTE format('DROP VIEW IF EXISTS %I CASCADE', t.name);
            EXECUTE format('CREATE VIEW %I WITH (security_barrier) AS %s', t.name, t.body);
            EXECUTE format('COMMENT ON VIEW %I IS %L', t.name, marker);
        END IF;
        EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', t.name);
        IF t.everyone THEN
            EXECUTE format('GRANT SELECT ON %I TO %I', t.name, clerks);
        END IF;
    END LOOP;

    -- Tables: rights, row policies and the record's triggers.
    FOR t IN
        SELECT c.oid, c.relname, c.relrowsecurity, c.relforcerowsecurity,
               (SELECT a.attname FROM pg_attribute a WHERE a.attrelid = c.oid AND lower(a.attname) = 'unitid'
                  AND a.attnum > 0 AND NOT a.attisdropped) AS unit_column
        FROM pg_class c
        WHERE c.relnamespace = s::regnamespace AND c.relkind IN ('r', 'p')
          AND c.relname NOT LIKE 'quorvel\_%'
          AND c.relowner = to_regrole(quote_ident(current_user))
        ORDER BY c.relname
    LOOP
        -- Granting and revoking wait for no clerk; done again, they give the same rights.
        EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', t.relname);
        IF lower(t.relname) = 'operator' THEN
            -- The operators' password hashes are read by the owner's functions alone.
            SELECT string_agg(format('%I', a.attname), ', ' ORDER BY a.attnum) INTO columns
                FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped
                  AND lower(a.attname) <> 'pw';
            EXECUTE format('GRANT SELECT (%s) ON %I TO %I', columns, t.relname, clerks);
        ELSE
            EXECUTE format('GRANT SELECT ON %I TO %I', t.relname, clerks);
        END IF;
        CONTINUE WHEN t.unit_column IS NULL;

        -- A clerk inserts and updates his units' rows; of the tables of units (with a parent link:
        -- TBLUNIT, its work table, the inventory's Unit) he changes no code or parent link and adds
        -- or removes no unit, and of the inventory's nothing. Neither right lets him lock a table
        -- against others: only the table-wide update, delete and truncate do.
        SELECT bool_or(lower(a.attname) = 'fatherid') INTO links
            FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped;
        SELECT string_agg(format('%I', a.attname), ', ' ORDER BY a.attnum) INTO columns
            FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped
              AND (NOT links OR lower(a.attname) NOT IN ('unitid', 'fatherid'));
        IF NOT links THEN
            EXECUTE format('GRANT INSERT ON %I TO %I', t.relname, clerks);
            -- COPY passes no row policy: a clerk's take-in of many rows copies them into the table's
            -- work table, the server's own (unlogged), each row marked with the transaction that
            -- brought it, and moves them from there under the policy. A table made in his
            -- transaction instead would write the server's catalogue at every collection. Made
            -- again only when the table's columns changed.
            copy_table := 'quorvel_copy_' || t.relname;
            IF (SELECT string_agg(format('%I %s', a.attname, format_type(a.atttypid, a.atttypmod)), ', ' ORDER BY a.attnum)
                  FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped) || ', quorvel_xact xid8'
               IS DISTINCT FROM
               (SELECT string_agg(format('%I %s', a.attname, format_type(a.atttypid, a.atttypmod)), ', ' ORDER BY a.attnum)
                  FROM pg_attribute a WHERE a.attrelid = to_regclass(format('%I.%I', s, copy_table))
                   AND a.attnum > 0 AND NOT a.attisdropped) THEN
                waiting_on := copy_table;
                EXECUTE format('DROP TABLE IF EXISTS %I', copy_table);
                EXECUTE format('CREATE UNLOGGED TABLE %I (LIKE %I, quorvel_xact xid8 NOT NULL DEFAULT pg_current_xact_id())',
                               copy_table, t.relname);
            END IF;
            EXECUTE format('REVOKE ALL ON %I FROM PUBLIC', copy_table);
            EXECUTE format('GRANT SELECT, INSERT, DELETE ON %I TO %I', copy_table, clerks);
        END IF;
        -- The collection record gains rows and is never changed.
        IF lower(t.relname) NOT IN ('unit', 'tblcollect') AND columns IS NOT NULL THEN
            EXECUTE format('GRANT UPDATE (%s) ON %I TO %I', columns, t.relname, clerks);
        END IF;

        IF NOT t.relrowsecurity THEN
            waiting_on := t.relname;
            EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t.relname);
        END IF;
        -- The owner sees every unit.
        IF t.relforcerowsecurity THEN
            waiting_on := t.relname;
            EXECUTE format('ALTER TABLE %I NO FORCE ROW LEVEL SECURITY', t.relname);
        END IF;
        -- The role's units: a row is its when its unit is one of them. A role that holds every
        -- unit is asked once per statement; for another, its kept units are read once per
        -- statement into a hash, not once per row.
        unit_rows := format('EXISTS (SELECT 1 FROM %1$I.quorvel_own_whole_tree) OR '
                            '%2$I::text IN (SELECT v.unit_code FROM %1$I.quorvel_own_unit_tree v)', s, t.unit_column);
        marker := 'quorvel ' || md5(unit_rows);
        IF obj_description((SELECT p.oid FROM pg_policy p WHERE p.polrelid = t.oid AND p.polname = 'quorvel_units'),
                           'pg_policy') IS DISTINCT FROM marker THEN
            waiting_on := t.relname;
            EXECUTE format('DROP POLICY IF EXISTS quorvel_units ON %I', t.relname);
            EXECUTE format('CREATE POLICY quorvel_units ON %I USING (%s) WITH CHECK (%s)', t.relname, unit_rows, unit_rows);
            EXECUTE format('COMMENT ON POLICY quorvel_units ON %I IS %L', t.relname, marker);
        END IF;

        -- The record, by statement: a statement of a million rows writes a row per unit into the
        -- record, and its rows as they are into the table's record table (an insert's keys into
        -- its keys table), a row per unit and side, in one pass over the statement's rows; no row
        -- is turned into text on the way. A truncate keeps the rows it empties.
        recorder := 'quorvel_record_' || t.relname;
        rows_table := 'quorvel_rows_' || t.relname;
        -- The primary key as the record's tables were made for it above.
        primary_key := ARRAY(SELECT j.n FROM jsonb_array_elements_text(table_keys -> t.relname) WITH ORDINALITY AS j(n, o)
                             ORDER BY j.o);
        key_names := ARRAY(SELECT j.n FROM unnest(primary_key) WITH ORDINALITY AS j(n, o) WHERE j.n <> t.unit_column
                           ORDER BY j.o);
        SELECT string_agg(format('%%1$s.%I', j.n), ', ' ORDER BY j.o) INTO key_order
            FROM unnest(primary_key) WITH ORDINALITY AS j(n, o);
        key_order := CASE WHEN key_order IS NULL THEN '' ELSE ' ORDER BY ' || key_order END;
        row_type := 'quorvel_row_' || t.relname;
        SELECT string_agg(format('%%1$s.%I', a.attname), ', ' ORDER BY a.attnum) INTO row_columns
            FROM pg_attribute a WHERE a.attrelid = t.oid AND a.attnum > 0 AND NOT a.attisdropped;
        -- The rows of one side, a row per unit, giving back each unit's count (alias, the rows in
        -- their order, the side).
        record_rows := format('INSERT INTO %1$I.%2$I (quorvel_change, quorvel_unit, quorvel_side, quorvel_rows) '
                              'SELECT this_change, %%1$s.%3$I, %%3$L, array_agg(ROW(%4$s)::%1$I.%5$I) '
                              'FROM %%2$s %%1$s GROUP BY %%1$s.%3$I '
                              'RETURNING quorvel_unit AS unit, cardinality(quorvel_rows) AS row_count',
                              s, rows_table, t.unit_column, row_columns, row_type);
        -- The record's rows of the change, one per unit, from the units' counts.
        grouped_rows := format('INSERT INTO %1$I.quorvel_change_record (changed_at, changed_by, client_addr, '
                               'transaction_id, table_name, operation, unit_code, change_id, row_count) '
                               'SELECT statement_timestamp(), session_user, inet_client_addr(), pg_current_xact_id(), '
                               'TG_TABLE_NAME, left(TG_OP, 1), c.unit, this_change, c.row_count FROM %%s c;', s);
        insert_rows := CASE WHEN cardinality(primary_key) > 0 THEN format(
                'INSERT INTO %1$I.%2$I (quorvel_change, quorvel_unit, quorvel_count%3$s) '
                'SELECT this_change, n.%4$I, count(*)%5$s FROM quorvel_new n GROUP BY n.%4$I '
                'RETURNING quorvel_unit AS unit, quorvel_count AS row_count',
                s, 'quorvel_keys_' || t.relname,
                (SELECT string_agg(format(', %I', n), '') FROM unnest(key_names) n), t.unit_column,
                (SELECT string_agg(format(', array_agg(n.%I)', n), '') FROM unnest(key_names) n))
            ELSE format(record_rows, 'n', 'quorvel_new', 'N') END;
        -- The server would compile the record's queries of a large statement to machine code, which
        -- takes longer than the queries themselves.
        EXECUTE format($f$
            CREATE OR REPLACE FUNCTION %1$I() RETURNS trigger
            LANGUAGE plpgsql SECURITY DEFINER SET search_path = %2$I, pg_temp SET work_mem = '64MB' SET jit = off AS $body$
            DECLARE
                this_change bigint;
            BEGIN
                -- A statement that changed no row (a delete of a unit's lines that has none) leaves
                -- nothing to write. Each test names only the statement's own transition table.
                IF TG_OP = 'INSERT' THEN
                    IF NOT EXISTS (SELECT 1 FROM quorvel_new) THEN
                        RETURN NULL;
                    END IF;
                    this_change := nextval(%3$L);
                    WITH n AS (%4$s) %5$s
                ELSIF TG_OP = 'DELETE' THEN
                    IF NOT EXISTS (SELECT 1 FROM quorvel_old) THEN
                        RETURN NULL;
                    END IF;
                    this_change := nextval(%3$L);
                    WITH o AS (%6$s) %7$s
                ELSIF TG_OP = 'UPDATE' THEN
                    -- An update that leaves every row as it was changed nothing: a clerk repeating
                    -- one would fill the record for nothing. Compared as text, which every type has.
                    IF NOT EXISTS (SELECT n::text FROM quorvel_new n EXCEPT ALL SELECT o::text FROM quorvel_old o) THEN
                        RETURN NULL;
                    END IF;
                    this_change := nextval(%3$L);
                    WITH o AS (%8$s), n AS (%9$s) %10$s
                ELSE
                    this_change := nextval(%3$L);
                    IF EXISTS (SELECT 1 FROM %12$s) THEN
                        WITH o AS (%13$s) %7$s
                    ELSE
                        %11$s
                    END IF;
                END IF;
                RETURN NULL;
            END $body$ $f$,
            recorder, s, format('%I.quorvel_change_ids', s),
            insert_rows, format(grouped_rows, 'n'),
            format(record_rows, 'o', 'quorvel_old', 'O'), format(grouped_rows, 'o'),
            -- An update's old and new rows of a unit at the same places, in the order of the table's key.
            format(record_rows, 'o', format('(SELECT * FROM quorvel_old o%s)', format(key_order, 'o')), 'O'),
            format(record_rows, 'n', format('(SELECT * FROM quorvel_new n%s)', format(key_order, 'n')), 'N'),
            format(grouped_rows, '(SELECT coalesce(o.unit, n.unit) AS unit, coalesce(n.row_count, o.row_count) '
                                 'AS row_count FROM o FULL JOIN n ON n.unit = o.unit)'),
            format(grouped_rows, '(SELECT NULL::varchar AS unit, NULL::integer AS row_count)'),
            format('%I.%I', s, t.relname), format(record_rows, 'o', format('%I.%I', s, t.relname), 'O'));
        EXECUTE format('REVOKE ALL ON FUNCTION %I() FROM PUBLIC', recorder);
        -- A trigger is made only where it is missing: making one waits for every clerk's write.
        FOR marker, columns IN SELECT * FROM (VALUES
                ('quorvel_record_insert', 'AFTER INSERT ON %I REFERENCING NEW TABLE AS quorvel_new'),
                ('quorvel_record_update', 'AFTER UPDATE ON %I REFERENCING OLD TABLE AS quorvel_old NEW TABLE AS quorvel_new'),
                ('quorvel_record_delete', 'AFTER DELETE ON %I REFERENCING OLD TABLE AS quorvel_old'),
                ('quorvel_record_emptying', 'BEFORE TRUNCATE ON %I')) v
        LOOP
            CONTINUE WHEN EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = t.oid AND g.tgname = marker
                                  AND g.tgfoid = to_regproc(quote_ident(recorder)));
            waiting_on := t.relname;
            EXECUTE format('DROP TRIGGER IF EXISTS %I ON %I', marker, t.relname);
            EXECUTE format('CREATE TRIGGER %I ' || columns || ' FOR EACH STATEMENT EXECUTE FUNCTION %I()',
                           marker, t.relname, recorder);
        END LOOP;
        -- The older trigger of a truncate came after it, when its rows were gone.
        IF EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = t.oid AND g.tgname = 'quorvel_record_truncate') THEN
            waiting_on := t.relname;
            EXECUTE format('DROP TRIGGER quorvel_record_truncate ON %I', t.relname);
        END IF;
    END LOOP;
EXCEPTION WHEN lock_not_available THEN
    RAISE EXCEPTION '数据表“%”正被用户使用，本次没有设定任何权限：请在没有用户处理数据时再执行', waiting_on
        USING ERRCODE = 'lock_not_available';
END $script$;


-- The administration of the clerks from the program's windows (管理), the owner's alone like the
-- assignments: the clerks with their units and last connection, their login, a new password (only
-- in the form the server stores, never the password itself), a clerk removed (his units withdrawn,
-- his rows and their record kept), a unit given to one clerk only, the sessions of the database
-- and the end of a clerk's session. Changing roles needs the owner's CREATEROLE and ending a
-- session pg_signal_backend; each says which statement a superuser runs when it is missing.
CREATE TABLE IF NOT EXISTS quorvel_clerk_connections (
    role_id regrole NOT NULL,
    connected_at timestamptz NOT NULL,
    CONSTRAINT pk_quorvel_clerk_connections PRIMARY KEY (role_id));
REVOKE ALL ON quorvel_clerk_connections FROM PUBLIC;

DO $admin$
DECLARE
    s name := current_schema();
    clerks name := left(current_database(), 56) || '_clerks';
BEGIN
    -- Every session of the program notes when its role came in; the server keeps no such time.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_note_connection() RETURNS void
        LANGUAGE sql SECURITY DEFINER SET search_path = %1$I, pg_temp AS $b$
            INSERT INTO %1$I.quorvel_clerk_connections AS c (role_id, connected_at)
                VALUES (%1$I.quorvel_session_role(), now())
                ON CONFLICT ON CONSTRAINT pk_quorvel_clerk_connections DO UPDATE SET connected_at = excluded.connected_at
        $b$ $f$, s);

    -- The clerks: the members of the clerks' group and the roles with units.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_clerks()
        RETURNS TABLE (role_name name, login_allowed boolean, connection_limit integer, last_connection timestamptz,
                       units text[])
        LANGUAGE sql STABLE SET search_path = %1$I, pg_temp AS $b$
            SELECT r.rolname, r.rolcanlogin, r.rolconnlimit, c.connected_at,
                   ARRAY(SELECT u.unit_code::text FROM %1$I.quorvel_unit_rights u WHERE u.role_id::oid = r.oid ORDER BY 1)
            FROM pg_roles r LEFT JOIN %1$I.quorvel_clerk_connections c ON c.role_id::oid = r.oid
            WHERE r.oid IN (SELECT m.member FROM pg_auth_members m WHERE m.roleid = to_regrole(quote_ident(%2$L)))
               OR r.oid IN (SELECT u.role_id::oid FROM %1$I.quorvel_unit_rights u)
            ORDER BY r.rolname $b$ $f$, s, clerks);

    -- A clerk's role whose role itself the owner changes: a clerk, and the owner may change roles.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_clerk_to_change(role text) RETURNS oid
        LANGUAGE plpgsql STABLE SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            id oid := (SELECT c.oid FROM pg_roles c WHERE c.rolname = role);
        BEGIN
            IF id IS NULL OR NOT (pg_has_role(id, %2$L, 'MEMBER')
                                  OR EXISTS (SELECT 1 FROM %1$I.quorvel_unit_rights u WHERE u.role_id::oid = id))
               OR id = (SELECT r.oid FROM pg_roles r WHERE r.rolname = current_user) THEN
                RAISE EXCEPTION '“%%”不是数据库“%%”的用户', role, current_database();
            END IF;
            IF NOT (SELECT r.rolcreaterole FROM pg_roles r WHERE r.rolname = current_user) THEN
                RAISE EXCEPTION '所有者“%%”无权修改用户（须有CREATEROLE权限）：请超级用户先执行 ALTER ROLE %% CREATEROLE',
                    current_user, quote_ident(current_user);
            END IF;
            RETURN id;
        END $b$ $f$, s, clerks);

    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_allow_login(role text, allowed boolean) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            PERFORM %1$I.quorvel_clerk_to_change(role);
            EXECUTE format('ALTER ROLE %%I %%s', role, CASE WHEN allowed THEN 'LOGIN' ELSE 'NOLOGIN' END);
        END $b$ $f$, s);

    -- Only the stored form: a password itself would stand in the server's log of statements.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_set_clerk_password(role text, stored text) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        BEGIN
            PERFORM %1$I.quorvel_clerk_to_change(role);
            IF coalesce(stored, '') !~ '^SCRAM-SHA-256\$' THEN
                RAISE EXCEPTION '新密码须以服务器存储的形式（SCRAM-SHA-256）给出';
            END IF;
            EXECUTE format('ALTER ROLE %%I PASSWORD %%L', role, stored);
        END $b$ $f$, s);

    -- The role leaves the clerks' group with its units; the role itself, which other databases of
    -- the server may know, stays, and so do the rows it wrote and their record.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_remove_clerk(role text) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            id oid := %1$I.quorvel_clerk_to_change(role);
            codes text[];
        BEGIN
            WITH gone AS (DELETE FROM %1$I.quorvel_unit_rights u WHERE u.role_id::oid = id RETURNING u.unit_code::text)
                SELECT array_agg(g.unit_code) INTO codes FROM gone g;
            IF codes IS NOT NULL THEN
                PERFORM %1$I.quorvel_refresh_role_units(codes, id::regrole);
            END IF;
            IF pg_has_role(id, %2$L, 'MEMBER') THEN
                EXECUTE format('REVOKE %%I FROM %%I', %2$L, role);
            END IF;
            DELETE FROM %1$I.quorvel_clerk_connections c WHERE c.role_id::oid = id;
        END $b$ $f$, s, clerks);

    -- Whether a unit of the code is in TBLUNIT or the inventory's Unit.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_unit_exists(code text) RETURNS boolean
        LANGUAGE plpgsql STABLE SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            known boolean := EXISTS (SELECT 1 FROM %1$I.tblunit t WHERE t.unitid = code);
        BEGIN
            IF NOT known AND to_regclass('%1$I.unit') IS NOT NULL THEN
                EXECUTE 'SELECT EXISTS (SELECT 1 FROM %1$I.unit u WHERE u.unitid = $1)' INTO known USING code;
            END IF;
            RETURN coalesce(known, false);
        END $b$ $f$, s);

    -- An assignment that refuses a code no unit has and a unit another role already holds,
    -- naming both.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_give_unit(role text, unit_code text) RETURNS void
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        #variable_conflict use_variable
        DECLARE
            id oid := (SELECT r.oid FROM pg_roles r WHERE r.rolname = role);
            holder name;
        BEGIN
            IF id IS NULL THEN
                RAISE EXCEPTION '服务器上没有用户“%%”', role;
            END IF;
            IF NOT %1$I.quorvel_unit_exists(unit_code) THEN
                RAISE EXCEPTION '没有代码为“%%”的单位，不能分配给用户“%%”', unit_code, role;
            END IF;
            SELECT r.rolname INTO holder FROM %1$I.quorvel_role_units k JOIN pg_roles r ON r.oid = k.role_id::oid
                WHERE k.unit_code = unit_code AND k.role_id::oid <> id ORDER BY r.rolname LIMIT 1;
            IF holder IS NOT NULL THEN
                RAISE EXCEPTION '单位“%%”已是用户“%%”的单位，不能再分配给用户“%%”', unit_code, holder, role;
            END IF;
            PERFORM %1$I.quorvel_assign_unit(role, unit_code);
        END $b$ $f$, s);

    -- The sessions of the database but this one, with the units each holds locked; another role's
    -- state, statement and address need the owner's pg_read_all_stats.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_sessions()
        RETURNS TABLE (pid integer, role_name name, client_addr inet, program text, connected_at timestamptz,
                       state text, statement text, idle_in_transaction interval, locked_units text[])
        LANGUAGE sql STABLE SET search_path = %1$I, pg_temp AS $b$
            SELECT a.pid, a.usename, a.client_addr, a.application_name, a.backend_start, a.state, a.query,
                   CASE WHEN a.state LIKE 'idle in transaction%%' THEN now() - a.state_change END,
                   ARRAY(SELECT l.unit_code FROM %1$I.quorvel_unit_locks l
                         JOIN pg_locks k ON k.locktype = 'transactionid' AND k.transactionid = l.xmax AND k.granted
                         WHERE k.pid = a.pid ORDER BY 1)
            FROM pg_stat_activity a
            WHERE a.datname = current_database() AND a.pid <> pg_backend_pid()
              -- Without the right to read them, another role's sessions show no kind, only their role.
              AND coalesce(a.backend_type = 'client backend', a.usesysid IS NOT NULL)
            ORDER BY a.usename, a.backend_start $b$ $f$, s);

    -- Ends a session of a clerk of this database, no other.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION quorvel_end_session(session_pid integer) RETURNS boolean
        LANGUAGE plpgsql SET search_path = %1$I, pg_temp AS $b$
        DECLARE
            who oid := (SELECT a.usesysid FROM pg_stat_activity a WHERE a.pid = session_pid AND a.datname = current_database());
        BEGIN
            IF who IS NULL OR NOT pg_has_role(who, %2$L, 'MEMBER') OR who = (SELECT r.oid FROM pg_roles r WHERE r.rolname = current_user) THEN
                RAISE EXCEPTION '进程%%不是数据库“%%”的用户的会话，不能结束', session_pid, current_database();
            END IF;
            IF NOT pg_has_role(current_user, 'pg_signal_backend', 'MEMBER') THEN
                RAISE EXCEPTION '所有者“%%”无权结束用户的会话：请超级用户先执行 GRANT pg_signal_backend TO %%',
                    current_user, quote_ident(current_user);
            END IF;
            RETURN pg_terminate_backend(session_pid);
        END $b$ $f$, s, clerks);

    REVOKE ALL ON FUNCTION quorvel_note_connection(), quorvel_clerks(), quorvel_clerk_to_change(text),
        quorvel_allow_login(text, boolean), quorvel_set_clerk_password(text, text), quorvel_remove_clerk(text),
        quorvel_unit_exists(text), quorvel_give_unit(text, text), quorvel_sessions(), quorvel_end_session(integer) FROM PUBLIC;
    EXECUTE format('GRANT EXECUTE ON FUNCTION quorvel_note_connection() TO %I', clerks);
END $admin$;

COMMIT;

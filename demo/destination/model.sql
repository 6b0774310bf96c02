-- The destination suite's own objects that the converter reads and writes, on PostgreSQL:
-- tables with the columns the engine names, the sysobjects/syscolumns catalogue views,
-- a small catalogue of dictionaries with their fields, and WF_GENERATEEVENT.
-- Names are lower case (unquoted), as statements name them without quotes.
CREATE EXTENSION IF NOT EXISTS citext;

CREATE TABLE s_objects (
    link serial PRIMARY KEY,
    code varchar(30) NOT NULL,
    name varchar(254),
    link_self integer,
    link_class integer,
    orders integer,
    object integer,
    priznak integer
);
CREATE INDEX s_objects_code ON s_objects (code);

CREATE TABLE diction (
    link serial PRIMARY KEY,
    object integer NOT NULL,
    code varchar(20),
    name varchar(254),
    begindate timestamp,
    enddate timestamp
);
CREATE INDEX diction_object ON diction (object, code);

CREATE TABLE diction_app (
    link serial PRIMARY KEY,
    link_up integer NOT NULL,
    object integer NOT NULL,
    value varchar(8000)
);
-- The delete trigger below finds a record's values and references through these.
CREATE INDEX diction_app_up ON diction_app (link_up);

CREATE TABLE diction_ref (
    link serial PRIMARY KEY,
    link_primary integer NOT NULL,
    link_foreign integer NOT NULL,
    object integer NOT NULL
);
CREATE INDEX diction_ref_foreign ON diction_ref (link_foreign);
CREATE INDEX diction_ref_primary ON diction_ref (link_primary, object);

-- A dictionary record goes with its attribute values, its own references and the
-- references to it, as in the suite's database; references of staff cells and persons
-- (whose LINK_PRIMARY is no dictionary record) are kept unless they point to it.
CREATE FUNCTION diction_deleted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM diction_app WHERE link_up = OLD.link;
    DELETE FROM diction_ref WHERE link_foreign = OLD.link
        OR (link_primary = OLD.link
            AND object IN (SELECT link FROM s_objects WHERE link_self = OLD.object
                           UNION SELECT link FROM s_objects WHERE link_self IN
                               (SELECT link FROM s_objects WHERE code = 'DICTIONARY_NA02_DEPRE')));
    RETURN OLD;
END $$;
CREATE TRIGGER diction_delete AFTER DELETE ON diction FOR EACH ROW EXECUTE FUNCTION diction_deleted();

CREATE TABLE subdiv (
    link serial PRIMARY KEY,
    link_up integer,
    code varchar(6),
    name varchar(255)
);

CREATE TABLE posts (
    link serial PRIMARY KEY,
    code varchar(6),
    name varchar(255)
);

CREATE TABLE staff_head (
    link serial PRIMARY KEY,
    subdiv_link integer,
    post_link integer,
    oklad numeric(10,2),
    ets integer,
    num_stake numeric(5,2),
    date_begin timestamp,
    date_end timestamp
);

CREATE TABLE person (
    link serial PRIMARY KEY,
    fm varchar(100),
    im varchar(100),
    ot varchar(100)
);

CREATE TABLE departments (
    link serial PRIMARY KEY,
    code varchar(20),
    name varchar(255),
    myself smallint NOT NULL DEFAULT 0
);

CREATE TABLE empl (
    link serial PRIMARY KEY,
    tab varchar(10),
    pers_link integer,
    org_link integer,
    staff_link integer
);

CREATE TABLE orders (
    link serial PRIMARY KEY,
    type integer,
    table_name varchar(30),
    number varchar(30),
    date timestamp,
    tab_num varchar(6),
    im_date timestamp,
    comment varchar(255),
    org_link integer,
    face_link integer,
    value varchar(7000)
);

CREATE TABLE item_move (
    link serial PRIMARY KEY,
    active smallint NOT NULL DEFAULT 1,
    empl_link integer,
    staff_link integer,
    order_link integer,
    new_face smallint,
    date_begin timestamp,
    oklad numeric(10,2),
    note varchar(255)
);
CREATE TABLE item_dis_face (LIKE item_move INCLUDING DEFAULTS);
ALTER TABLE item_dis_face ADD PRIMARY KEY (link);
ALTER TABLE item_dis_face ALTER COLUMN link SET DEFAULT nextval('item_move_link_seq');
CREATE TABLE item_vacation (LIKE item_move INCLUDING DEFAULTS);
ALTER TABLE item_vacation ADD PRIMARY KEY (link);
ALTER TABLE item_vacation ADD COLUMN date_end timestamp;
CREATE TABLE item_travel (LIKE item_vacation INCLUDING DEFAULTS);
ALTER TABLE item_travel ADD PRIMARY KEY (link);
ALTER TABLE item_travel ADD COLUMN place varchar(255);

CREATE TABLE s_accounts (
    link serial PRIMARY KEY,
    code varchar(30) NOT NULL,
    name varchar(150),
    object_task varchar(30),
    object_type varchar(30),
    ksu smallint,
    orders smallint,
    zabalans smallint,
    changed timestamp
);
CREATE TABLE s_accounts_ap (
    link serial PRIMARY KEY,
    link_up integer NOT NULL,
    num smallint NOT NULL,
    dictioncode varchar(30)
);
CREATE TABLE s_accounts_app (
    link serial PRIMARY KEY,
    link_up integer NOT NULL,
    code varchar(30) NOT NULL
);
-- The suite keeps a change stamp on accounts; the accounts load switches it off.
CREATE FUNCTION s_accounts_stamp() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.changed := now();
    RETURN NEW;
END $$;
CREATE TRIGGER s_accounts_changed BEFORE INSERT OR UPDATE ON s_accounts
    FOR EACH ROW EXECUTE FUNCTION s_accounts_stamp();

CREATE TABLE pays (
    link serial PRIMARY KEY,
    code varchar(20),
    name varchar(100)
);
CREATE TABLE pays_empl (
    link serial PRIMARY KEY,
    link_empl integer,
    link_pays integer,
    link_inc integer,
    summa numeric(13,2),
    date_pay timestamp
);
CREATE TABLE calculate_jurnal (
    link serial PRIMARY KEY,
    link_empl integer,
    link_pays integer,
    link_inc integer,
    calc varchar(30),
    dataexec varchar(10),
    datapay varchar(10),
    payday integer,
    hour numeric(10,6),
    summa numeric(13,2)
);

CREATE TABLE buh_doc (
    link serial PRIMARY KEY,
    cnumber varchar(8),
    cdate timestamp,
    object varchar(100),
    cdateprov timestamp
);
CREATE TABLE g_prov (
    link serial PRIMARY KEY,
    object integer,
    doc_link integer,
    nameoper varchar(250),
    summa numeric(20,2),
    quantity numeric(13,3),
    storno boolean,
    debit varchar(10),
    osgu_d char(3),
    credit varchar(10),
    osgu_k char(3),
    econ_oper varchar(10),
    nameprov char(250)
);
CREATE TABLE g_prov_ap (
    link serial PRIMARY KEY,
    prov_link integer NOT NULL,
    dictioncode varchar(30),
    db_kt smallint,
    diction_link integer,
    diction_link2 integer,
    diction_link3 integer,
    provdate varchar(10)
);
CREATE INDEX g_prov_object ON g_prov (object);
CREATE INDEX g_prov_ap_prov ON g_prov_ap (prov_link);

-- A posting goes with its analytics, as in the suite's database.
CREATE FUNCTION g_prov_deleted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM g_prov_ap WHERE prov_link = OLD.link;
    RETURN OLD;
END $$;
CREATE TRIGGER g_prov_delete AFTER DELETE ON g_prov FOR EACH ROW EXECUTE FUNCTION g_prov_deleted();

CREATE TABLE saldo (
    link serial PRIMARY KEY,
    account_link integer NOT NULL,
    restdate varchar(10),
    sum_d numeric(20,2),
    sum_k numeric(20,2),
    kol numeric(20,3),
    dos smallint
);
CREATE TABLE saldo_app (
    link serial PRIMARY KEY,
    rest1_link integer NOT NULL,
    diction_link integer,
    diction_link2 integer,
    diction_link3 integer,
    restapp_data varchar(10)
);

CREATE TABLE object_var (
    link serial PRIMARY KEY,
    code varchar(30),
    name varchar(254),
    link_self integer,
    orders integer,
    object integer
);
CREATE TABLE face_map_app (
    link serial PRIMARY KEY,
    link_up integer,
    object varchar(30),
    value varchar(8000),
    num integer
);

CREATE TABLE dictionary_analytical_codes (code varchar(30), name varchar(254));
CREATE TABLE dictionary_accounts (code varchar(30), type_name varchar(100), ref_link_d integer);
CREATE TABLE dictionary_faces (tab_num varchar(10), name_empl varchar(254), link_dep integer);
CREATE TABLE osgu (sbs varchar(8), code varchar(3), name varchar(254));
CREATE TABLE econ_oper (debit varchar(10), credit varchar(10), code varchar(10), name varchar(254));

-- The workflow event procedure of the suite: records every event it receives.
CREATE TABLE wf_events (
    link serial PRIMARY KEY,
    event_name varchar(254),
    object_name varchar(254),
    created timestamp NOT NULL DEFAULT now()
);
CREATE FUNCTION wf_generateevent(p_event varchar, p_object varchar) RETURNS void
LANGUAGE sql AS $$
    INSERT INTO wf_events (event_name, object_name) VALUES (p_event, p_object);
$$;

-- SQL Server's catalogue, as far as the converter reads it. Names compare without regard
-- to case, as under SQL Server's usual collation, also with N'...' literals (bpchar);
-- tables show in upper case as the suite names them.
CREATE FUNCTION sysname_eq_bpchar(citext, bpchar) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT AS 'SELECT $1 = CAST(CAST($2 AS text) AS citext)';
CREATE OPERATOR = (LEFTARG = citext, RIGHTARG = bpchar, FUNCTION = sysname_eq_bpchar);
CREATE VIEW sysobjects AS
    SELECT c.oid::integer AS id, upper(c.relname)::citext AS name,
           (CASE c.relkind WHEN 'v' THEN 'V' ELSE 'U' END)::citext AS xtype,
           (CASE c.relkind WHEN 'v' THEN 'V' ELSE 'U' END)::citext AS type
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'p')
       AND c.relname NOT IN ('sysobjects', 'syscolumns')
    UNION ALL
    SELECT p.oid::integer, p.proname::citext, 'P'::citext, 'P'::citext
      FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname = 'public' AND p.prokind IN ('f', 'p')
       AND p.prorettype <> 'trigger'::regtype;

CREATE VIEW syscolumns AS
    SELECT a.attrelid::integer AS id, upper(a.attname)::citext AS name,
           a.attnum::smallint AS colorder, a.attnum::smallint AS colid,
           format_type(a.atttypid, a.atttypmod)::varchar AS typename
      FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
                          JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND a.attnum > 0 AND NOT a.attisdropped;

-- A small catalogue: classes, dictionaries with their edit fields, a document kind.
INSERT INTO s_objects (link, code, name, link_self, link_class, orders) VALUES
    (1, 'EDIT_FIELD_CLASS', 'Поле редактирования', NULL, NULL, 0),
    (2, 'DICTION_CLASS', 'Справочник', NULL, NULL, 0),
    (3, 'DOCUMENTS_OPER', 'Операции', NULL, NULL, 0),
    (4, 'FIELD_AGRID', 'Поле таблицы', NULL, NULL, 0),
    (10, 'CATALOG_DICTION_KADR', 'Справочники подсистемы Брастин', NULL, NULL, 1),
    (11, 'CATALOG_DICT_SALARY', 'Справочники подсистемы Кальвор', NULL, NULL, 2),
    (12, 'SMETA', 'Справочники подсистемы Зентра', NULL, NULL, 3),
    (100, 'REF_POST', 'Должности', 10, 2, 1),
    (101, 'REF_POST_CATEGORY', 'Категория должности', 100, 1, 1),
    (102, 'REF_POST_SHORT', 'Краткое наименование', 100, 1, 2),
    (110, 'REF_SUBDIV_KIND', 'Виды подразделений', 10, 2, 2),
    (111, 'REF_LINK_DEPARTMENT02', 'Организация', 110, 1, 1),
    (120, 'REF_PAY_KIND', 'Виды оплат', 11, 2, 1),
    (121, 'REF_PAY_ACCOUNT', 'Счет', 120, 1, 1),
    (130, 'REF_KOSGU', 'КОСГУ', 12, 2, 1),
    (131, 'REF_KOSGU_GROUP', 'Группа', 130, 1, 1);
-- The edit fields every dictionary has (code and name), and the departments dictionary
-- with its reference to the kind of department.
INSERT INTO s_objects (link, code, name, link_self, link_class, orders) VALUES
    (20, 'DICTIONARY_NA02_DEPRE', 'Общие поля справочников', NULL, NULL, 0),
    (21, 'DICT_CODE', 'Код', 20, 1, 1),
    (22, 'DICT_NAME', 'Наименование', 20, 1, 2),
    (140, 'REF_SUBDIV', 'Подразделения', 10, 2, 3),
    (141, 'REF_SUBDIV_KIND_LINK', 'Вид подразделения', 140, 1, 1);
INSERT INTO s_objects (link, code, name, link_self, link_class, orders, priznak) VALUES
    (200, 'FACE_PASSPORT', 'Паспортные данные', NULL, NULL, 1, 1),
    (201, 'FACE_ADDRESS', 'Адрес', NULL, NULL, 2, 0);
SELECT setval('s_objects_link_seq', 1000);

INSERT INTO object_var (link, code, name, link_self, orders, object) VALUES
    (1, 'FACE_PASSPORT', 'Паспортные данные', NULL, 0, 200),
    (2, 'PASS_SERIES', 'Серия', 1, 1, 1),
    (3, 'PASS_NUMBER', 'Номер', 1, 2, 1);
SELECT setval('object_var_link_seq', 100);

INSERT INTO departments (link, code, name, myself) VALUES (1, '001', 'Своя организация', 1);
SELECT setval('departments_link_seq', 100);

INSERT INTO osgu (sbs, code, name) VALUES
    ('20111000', '211', 'Заработная плата'),
    ('20111000', '213', 'Начисления на выплаты по оплате труда');
INSERT INTO econ_oper (debit, credit, code, name) VALUES
    ('40120211', '30211730', '01', 'Начисление заработной платы');

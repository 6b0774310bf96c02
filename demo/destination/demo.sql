-- Rows of the demo destination for the transfer-file wizard, loaded by shell/run after
-- model.sql and the server part (the test databases do not get them): the 8-character
-- sub-accounts of the demo unloads with their ОСГУ and operation kinds, employees,
-- departments, analytical codes, organisation accounts, and a dictionary with records
-- for each value-mapped analytic that has no list of its own, so every picker of the
-- wizard lists something. Every statement ends with a semicolon at the end of a line.
-- Rows inserted with LINKs of their own move their table's sequence past them at the
-- end, so the LINKs the destination gives later never meet them (the sequences of
-- departments and s_objects stand past these rows' LINKs already, from model.sql).
INSERT INTO s_accounts (link, code, name, object_task, object_type, zabalans) VALUES
    (9001, '1.201.11', 'Денежные средства на лицевых счетах', 'ZENTRA', 'A', 0),
    (9002, '1.302.11', 'Расчеты по заработной плате', 'ZENTRA', 'P', 0),
    (9003, '1.401.20', 'Расходы текущего финансового года', 'ZENTRA', 'A', 0),
    (9004, '1.302.21', 'Расчеты по услугам связи', 'ZENTRA', 'P', 0);
INSERT INTO osgu (sbs, code, name) VALUES
    ('1.401.20', '211', 'Заработная плата'),
    ('1.401.20', '221', 'Услуги связи'),
    ('1.302.11', '211', 'Заработная плата'),
    ('1.302.21', '221', 'Услуги связи'),
    ('1.201.11', '211', 'Заработная плата');
INSERT INTO econ_oper (debit, credit, code, name) VALUES
    ('1.401.20', '1.302.11', '01', 'Начисление заработной платы'),
    ('1.401.20', '1.302.21', '02', 'Начисление расходов на связь'),
    ('1.302.11', '1.201.11', '03', 'Выплата заработной платы');
INSERT INTO person (link, fm, im, ot) VALUES
    (9001, 'Иванов', 'Иван', 'Иванович'),
    (9002, 'Петрова', 'Анна', 'Сергеевна');
INSERT INTO empl (link, tab, pers_link, org_link) VALUES
    (9001, '0001', 9001, 1),
    (9002, '0002', 9002, 1);
INSERT INTO departments (link, code, name, myself) VALUES
    (11, '002', 'Управление образования', 0),
    (12, '003', 'Школа № 1', 0);
INSERT INTO dictionary_analytical_codes (code, name) VALUES
    ('01', 'Оплата труда'),
    ('02', 'Связь');
INSERT INTO dictionary_accounts (code, type_name, ref_link_d) VALUES
    ('03123456', 'Лицевой счет бюджетного учреждения', 1);
INSERT INTO s_objects (link, code, name, link_self, link_class, orders) VALUES
    (300, 'SUB', 'Подразделения учреждения', 12, 2, 10),
    (301, 'NOMEN', 'Номенклатура', 12, 2, 11),
    (302, 'TMC', 'ТМЦ', 12, 2, 12);
INSERT INTO diction (link, object, code, name) VALUES
    (9001, 300, '01', 'Бухгалтерия'),
    (9002, 300, '02', 'Хозяйственный отдел'),
    (9003, 301, '0001', 'Бумага офисная'),
    (9004, 302, '0001', 'Картридж для принтера');
SELECT setval('s_accounts_link_seq', GREATEST((SELECT max(link) FROM s_accounts), (SELECT last_value FROM s_accounts_link_seq)));
SELECT setval('person_link_seq', GREATEST((SELECT max(link) FROM person), (SELECT last_value FROM person_link_seq)));
SELECT setval('empl_link_seq', GREATEST((SELECT max(link) FROM empl), (SELECT last_value FROM empl_link_seq)));
SELECT setval('diction_link_seq', GREATEST((SELECT max(link) FROM diction), (SELECT last_value FROM diction_link_seq)));
